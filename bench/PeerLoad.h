// Giving a peer database the current table's records, as every figure that
// asks SQLite or DuckDB a question begins: the peer must be there, the
// records go to it through the peers' text file, and a failure skips the
// benchmark with the reason.
#pragma once

#include <benchmark/benchmark.h>

#include "BenchTables.h"
#include "DuckdbPeer.h"
#include "SqlitePeer.h"

// The seconds the load took, or -1 with the benchmark skipped.
double LoadPeer(TBenchTables& Tables, benchmark::State& State, TSqlitePeer& Peer);
double LoadPeer(TBenchTables& Tables, benchmark::State& State, TDuckdbPeer& Peer);
