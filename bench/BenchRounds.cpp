/*
 * Takes a figure from its table to its report. Ready makes the table current; for each round
 * StartRound reads the floor, the caller times its step and EndRound stores the result; Report
 * then reduces the list to one figure, kept in the summary and shown as the benchmark's counters.
 */
#include "BenchRounds.h"

#include "PageCache.h"

double Since(BenchClock::time_point Start) {
  return std::chrono::duration<double>(BenchClock::now() - Start).count();
}

TRound StartRound(const TBenchTables& Tables) {
  TRound Round;
  Round.FloorSeconds = ReadWhole(Tables.Path());
  // Taken after the floor's read, so the fraction describes the cache as that read left it.
  Round.Resident = ResidentFraction(Tables.Path());
  return Round;
}

void EndRound(benchmark::State& State, std::vector<TRound>& Rounds, TRound Round, double Seconds) {
  Round.Seconds = Seconds;
  Rounds.push_back(Round);
  State.SetIterationTime(Seconds);
}

void Report(const TBenchTables& Tables, TBenchSummary& Summary, benchmark::State& State,
            const std::string& Figure, const std::vector<TRound>& Rounds) {
  const TFigure Result = FigureOfRounds(Rounds);
  Summary.Set(Figure, Tables.Records(), Result);
  State.counters["median_ms"] = Result.Value * 1e3;
  State.counters["x_floor"] = Result.Ratio;
  State.counters["min_ms"] = Result.Min * 1e3;
  State.counters["max_ms"] = Result.Max * 1e3;
  State.counters["cached"] = Result.Resident;
}

bool Ready(TBenchTables& Tables, benchmark::State& State, int32_t Records) {
  std::string Why;
  if (Tables.Use(Records, Why)) return true;
  State.SkipWithError(Why.c_str());
  return false;
}
