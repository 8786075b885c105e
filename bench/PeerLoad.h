// Giving a peer database the current table's records, as every figure that
// asks SQLite or DuckDB a question begins: the peer must be there, the
// records go to it through the peers' text file, and a failure skips the
// benchmark with the reason. Then the question, asked round by round.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "BenchRegistry.h"
#include "BenchTables.h"
#include "DuckdbPeer.h"
#include "SqlitePeer.h"

// The seconds the load took, or -1 with the benchmark skipped.
double LoadPeer(TBenchTables& Tables, benchmark::State& State, TSqlitePeer& Peer);
double LoadPeer(TBenchTables& Tables, benchmark::State& State, TDuckdbPeer& Peer);

// The peers a figure asks the same question, and what each gives a figure's
// names: "sqlite" or "duckdb" in the summary, "Sqlite" or "Duckdb" before a
// benchmark's name, and the operator that matches a pattern without regard
// to case (SQLite's LIKE is so for the names' letters, DuckDB's is ILIKE).
enum class TPeerKind : uint8_t { Sqlite, Duckdb };
std::string PeerFigure(TPeerKind Kind);
std::string PeerBenchmark(TPeerKind Kind);
const char* CaselessLike(TPeerKind Kind);

// One question to a loaded peer: Rows gets its answer; the query's seconds,
// or -1 when the peer gave no time.
using TPeerAsk = std::function<double(const std::string& Sql, std::vector<std::string>& Rows)>;

// Makes the table of Records records current, loads it into a peer of Kind
// and lets Questions ask it. Nothing is asked, with the benchmark skipped,
// when the table or the load failed.
void AskLoadedPeer(TPeerKind Kind, TBenchTables& Tables, benchmark::State& State, int32_t Records,
                   const std::function<void(const TPeerAsk&)>& Questions);

// Asks Sql once a round, each round beside its floor, and reports the rounds
// as Figure; an answer other than Expected skips the benchmark with Wrong.
void AskRounds(const TPeerAsk& Ask, const TFigureRun& Run, benchmark::State& State,
               const std::string& Figure, const std::string& Sql,
               const std::vector<std::string>& Expected, const char* Wrong);
