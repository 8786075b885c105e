// How a group of the benchmark's figures is registered at one table size:
// each benchmark is named "Name/Records", timed by hand round by round and
// shown in milliseconds, and is handed the run's tables and summary, which
// live as long as the run does.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>

class TBenchTables;
class TBenchSummary;

// What a group's figures share. Copied into each benchmark: it only refers
// to the run's tables and summary.
struct TFigureRun {
  TBenchTables& Tables;
  TBenchSummary& Summary;
};

// Registers a size's benchmarks in the order they are to run, each taken in
// Rounds rounds unless the caller sets another count on what it returns.
class TFigureRegistrar {
 public:
  TFigureRegistrar(TBenchTables& Tables, TBenchSummary& Summary, int32_t Records, int32_t Rounds)
      : FRun{Tables, Summary}, FRecords(Records), FRounds(Rounds) {}

  // Function takes the benchmark's state alone, or the run, the state, the
  // table size and then Args.
  template <typename TFunction, typename... TArgs>
  benchmark::internal::Benchmark* operator()(const std::string& Name, TFunction Function,
                                             TArgs... Args) const {
    const std::string Named = Name + "/" + std::to_string(FRecords);
    benchmark::internal::Benchmark* Added = nullptr;
    if constexpr (std::is_invocable_v<TFunction, benchmark::State&>) {
      static_assert(sizeof...(Args) == 0);
      Added = benchmark::RegisterBenchmark(Named.c_str(), std::move(Function));
    } else {
      Added = benchmark::RegisterBenchmark(
          Named.c_str(), [Run = FRun, N = FRecords, Function, Args...](benchmark::State& State) {
            Function(Run, State, N, Args...);
          });
    }
    return Added->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(FRounds);
  }

 private:
  TFigureRun FRun;
  int32_t FRecords;
  int32_t FRounds;
};
