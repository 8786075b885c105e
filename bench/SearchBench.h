// The benchmark's figures for Find: a search that matches no record, which
// looks at the whole table, in file order and in a sorted order, on one
// thread and on all cores, each round beside its floor (one read of the
// file), and the same question asked of SQLite (LIKE on both names) and of
// DuckDB (ILIKE).
#pragma once

#include <cstdint>

class TBenchTables;
class TBenchSummary;

// Registers the figures for the table of Records records, each taken in
// Rounds rounds; they run in the order registered, beside that size's others.
void RegisterSearchBenchmarks(TBenchTables& Tables, TBenchSummary& Summary, int32_t Records,
                              int32_t Rounds);
