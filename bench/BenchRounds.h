// What every timed figure of the benchmark does round by round: read the
// file once (the floor) and note the page cache's hold on it just before the
// step, keep each round's seconds, and report the rounds' median beside the
// floor. Shared by the form's figures and the search's.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "BenchSummary.h"
#include "BenchTables.h"

using BenchClock = std::chrono::steady_clock;

double Since(BenchClock::time_point Start);

// The start of a round: the current table read once (the floor), then the
// page cache's hold on it, both just before the step the round times.
TRound StartRound(const TBenchTables& Tables);

// Ends a round whose step took Seconds.
void EndRound(benchmark::State& State, std::vector<TRound>& Rounds, TRound Round, double Seconds);

// Reports the rounds as Figure at the current table's size: their median
// beside the floor, and the spread.
void Report(const TBenchTables& Tables, TBenchSummary& Summary, benchmark::State& State,
            const std::string& Figure, const std::vector<TRound>& Rounds);

// Makes the table of Records records current. False, with the benchmark
// skipped, when it cannot be had.
bool Ready(TBenchTables& Tables, benchmark::State& State, int32_t Records);
