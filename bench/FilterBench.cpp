#include "FilterBench.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "BenchRegistry.h"
#include "BenchRounds.h"
#include "BenchSummary.h"
#include "BenchTables.h"
#include "PeerLoad.h"
#include "engine/TRecordFilter.h"
#include "os/LittleEndian.h"
#include "os/TTableFile.h"
#include "support/NameSearch.h"

namespace {

using Clock = BenchClock;

// No made-up name holds it, so the filter shows nothing.
constexpr const char* kNoMatchText = "qxzj";

// What a figure filters on: no record, or the one record whose ID is the text
// (the made-up names hold no digits).
enum class TWanted : uint8_t { None, One };

// Each of them, with what it gives the names of its benchmarks and figures.
struct TWantedNames {
  TWanted Wanted;
  const char* Benchmark;
  const char* Figure;
};
constexpr TWantedNames kWantedNames[] = {{TWanted::None, "NoMatch", "nomatch"},
                                         {TWanted::One, "One", "one"}};

// The ID of the record a third of the way into the table, as text; empty
// when it cannot be read.
std::string OneId(TTableFile& File, int32_t Records) {
  uint8_t Bytes[4];
  if (File.ReadAt(NameSlotOffset(Records / 3) + kIdOffset, Bytes, 4) != 4) return {};
  return std::to_string(LoadLittleInt32(Bytes));
}

// The engine's filter over the whole table. Sorted, the order beneath is a
// shuffle of every slot, as an order on a name is to the file.
void Filter(const TFigureRun& Run, benchmark::State& State, int32_t Records, bool Sorted,
            TWanted Wanted, const std::string& Figure) {
  if (!Ready(Run.Tables, State, Records)) return;
  const std::unique_ptr<TTableFile> File = PosixFileSystem().OpenOrCreate(Run.Tables.Path());
  if (!File) return State.SkipWithError("the table could not be opened");
  const std::string Text = Wanted == TWanted::None ? kNoMatchText : OneId(*File, Records);
  if (Text.empty()) return State.SkipWithError("the table could not be read");
  const std::vector<TOrderEntry> Entries =
      Sorted ? ShuffledOrder(Records, 13) : std::vector<TOrderEntry>{};
  const TSearchOrder Order = Sorted ? SortedOrder(Entries) : FileOrder(Records);
  TRecordSearch Search(kNameLayout);
  std::vector<TRound> Rounds;
  const int32_t Expected = Wanted == TWanted::None ? 0 : 1;
  size_t Held = 0;
  for (auto _ : State) {
    TRecordFilter Shown;
    const TRound Round = StartRound(Run.Tables);
    const auto Start = Clock::now();
    const TFilterOutcome Outcome = Shown.Apply(Search, *File, Order, Text);
    EndRound(State, Rounds, Round, Since(Start));
    if (Outcome != TFilterOutcome::Applied || Shown.Count() != Expected)
      return State.SkipWithError("the filter failed or showed other records");
    Held = Shown.HeldBytes();
  }
  Report(Run.Tables, Run.Summary, State, Figure, Rounds);
  State.counters["held_bytes"] = static_cast<double>(Held);
}

std::string CountQuery(const char* Operator, const std::string& Text, TWanted Wanted) {
  const std::string Pattern = "'%" + Text + "%'";
  std::string Sql = std::string("SELECT count(*) FROM Names WHERE LastName ") + Operator + " " +
                    Pattern + " OR FirstName " + Operator + " " + Pattern;
  if (Wanted == TWanted::One) Sql += " OR ID = " + Text;
  return Sql + ";";
}

// Asks a peer the count once a round.
void CountInPeer(const TFigureRun& Run, benchmark::State& State, int32_t Records, TPeerKind Kind,
                 const TWantedNames& Names) {
  AskLoadedPeer(Kind, Run.Tables, State, Records, [&](const TPeerAsk& Ask) {
    std::string Text = kNoMatchText;
    if (Names.Wanted == TWanted::One) {
      const std::unique_ptr<TTableFile> File = PosixFileSystem().OpenOrCreate(Run.Tables.Path());
      if (File) Text = OneId(*File, Run.Tables.Records());
      if (!File || Text.empty()) return State.SkipWithError("the table could not be read");
    }
    AskRounds(Ask, Run, State, PeerFigure(Kind) + "_filter_" + Names.Figure,
              CountQuery(CaselessLike(Kind), Text, Names.Wanted),
              {Names.Wanted == TWanted::None ? "0" : "1"}, "the peer counted other records");
  });
}

}  // namespace

void RegisterFilterBenchmarks(TBenchTables& Tables, TBenchSummary& Summary, int32_t Records,
                              int32_t Rounds) {
  const TFigureRegistrar Add(Tables, Summary, Records, Rounds);
  for (const TWantedNames& Names : kWantedNames)
    for (const bool Sorted : {false, true})
      Add(std::string("Filter") + Names.Benchmark + (Sorted ? "Sorted" : ""), Filter, Sorted,
          Names.Wanted, std::string("filter_") + Names.Figure + (Sorted ? "_sorted" : ""));
  for (const TPeerKind Kind : {TPeerKind::Sqlite, TPeerKind::Duckdb})
    for (const TWantedNames& Names : kWantedNames)
      Add(PeerBenchmark(Kind) + "Filter" + Names.Benchmark, CountInPeer, Kind, Names)
          ->Iterations(5);
}
