// The benchmark's figures for the filter: applying a text that matches no
// record and one that matches a single record (an ID), in file order and in a
// sorted order, each round beside its floor (one read of the file), the
// memory the matches take, and the same count asked of SQLite (LIKE) and of
// DuckDB (ILIKE) with count(*).
#pragma once

#include <cstdint>

class TBenchTables;
class TBenchSummary;

// Registers the figures for the table of Records records, each taken in
// Rounds rounds; they run in the order registered, beside that size's others.
void RegisterFilterBenchmarks(TBenchTables& Tables, TBenchSummary& Summary, int32_t Records,
                              int32_t Rounds);
