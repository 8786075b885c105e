// What a delete costs at a table size: the delete of a record in the middle
// of the table (the table written anew beside the path and renamed over it),
// and putting it back, each beside a plain copy of the same file with one
// flush, which is the least a delete that copies can cost; and the same
// record deleted by its ID and inserted again with it in SQLite (a database
// file on disk, its default journal) and in DuckDB (in memory). The same
// delete and its undo are also taken in the program's window, from the key
// press until the next record shows, so that what the window adds to the
// engine's work shows beside it.
#pragma once

#include <cstdint>
#include <string>

class TBenchTables;
class TBenchSummary;
struct TRound;

// One round of each at the table at Path: the copy's seconds go into the
// rounds' floors, so that the ratio reads as "times one copy". False, with
// Why set, when a step failed.
bool DeleteRound(const std::string& Path, TRound& Delete, TRound& PutBack, std::string& Why);

// Registers the delete's figures and the peers' for the table of Records
// records, the delete's taken in Rounds rounds and the peers' in five; they
// run in the order registered, beside that size's others.
void RegisterDeleteBenchmarks(TBenchTables& Tables, TBenchSummary& Summary, int32_t Records,
                              int32_t Rounds);
