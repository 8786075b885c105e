#include "SearchBench.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "BenchRegistry.h"
#include "BenchRounds.h"
#include "BenchSummary.h"
#include "BenchTables.h"
#include "PeerLoad.h"
#include "engine/TRecordSearch.h"
#include "os/TTableFile.h"
#include "support/NameSearch.h"

namespace {

using Clock = BenchClock;

// No made-up name holds it (the search checks), so every search reads the
// whole table.
constexpr const char* kNoMatchText = "qxzj";

// The engine's search from the middle of the table. Sorted, the order is a
// shuffle of every slot, so that consecutive positions lie anywhere in the
// file, as they do in an order on a name.
void FindNoMatch(const TFigureRun& Run, benchmark::State& State, int32_t Records, bool Sorted,
                 int32_t Threads, const std::string& Figure) {
  if (!Ready(Run.Tables, State, Records)) return;
  const std::unique_ptr<TTableFile> File = PosixFileSystem().OpenOrCreate(Run.Tables.Path());
  if (!File) return State.SkipWithError("the table could not be opened");
  const std::vector<TOrderEntry> Entries =
      Sorted ? ShuffledOrder(Records, 13) : std::vector<TOrderEntry>{};
  const TSearchOrder Order = Sorted ? SortedOrder(Entries) : FileOrder(Records);
  TRecordSearch Search(kNameLayout, Threads);
  std::vector<TRound> Rounds;
  for (auto _ : State) {
    const TRound Round = StartRound(Run.Tables);
    const auto Start = Clock::now();
    const TSearchResult Result =
        Search.Find(*File, Order, Records / 2, TSearchDirection::Forward, kNoMatchText);
    EndRound(State, Rounds, Round, Since(Start));
    if (Result.Outcome != TSearchOutcome::NotFound)
      return State.SkipWithError("the search found a record or failed");
  }
  Report(Run.Tables, Run.Summary, State, Figure, Rounds);
}

std::string FindQuery(const char* Operator) {
  const std::string Pattern = std::string("'%") + kNoMatchText + "%'";
  return std::string("SELECT ID FROM Names WHERE LastName ") + Operator + " " + Pattern +
         " OR FirstName " + Operator + " " + Pattern + " LIMIT 1;";
}

// Asks a peer the search once a round.
void FindInPeer(const TFigureRun& Run, benchmark::State& State, int32_t Records, TPeerKind Kind) {
  AskLoadedPeer(Kind, Run.Tables, State, Records, [&](const TPeerAsk& Ask) {
    AskRounds(Ask, Run, State, PeerFigure(Kind) + "_find_nomatch", FindQuery(CaselessLike(Kind)),
              {}, "the peer found a record");
  });
}

}  // namespace

void RegisterSearchBenchmarks(TBenchTables& Tables, TBenchSummary& Summary, int32_t Records,
                              int32_t Rounds) {
  const TFigureRegistrar Add(Tables, Summary, Records, Rounds);
  Add("FindNoMatch", FindNoMatch, false, 0, "find_nomatch");
  Add("FindNoMatchOneThread", FindNoMatch, false, 1, "find_nomatch_1thread");
  Add("FindNoMatchSorted", FindNoMatch, true, 0, "find_nomatch_sorted");
  for (const TPeerKind Kind : {TPeerKind::Sqlite, TPeerKind::Duckdb})
    Add(PeerBenchmark(Kind) + "FindNoMatch", FindInPeer, Kind)->Iterations(5);
}
