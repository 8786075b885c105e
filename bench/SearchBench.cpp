#include "SearchBench.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "BenchRounds.h"
#include "BenchSummary.h"
#include "BenchTables.h"
#include "DuckdbPeer.h"
#include "PageCache.h"
#include "PeerLoad.h"
#include "SqlitePeer.h"
#include "engine/TRecordSearch.h"
#include "os/TTableFile.h"
#include "support/NameRecord.h"

namespace {

using Clock = BenchClock;

// No made-up name holds it (the search checks), so every search reads the
// whole table.
constexpr const char* kNoMatchText = "qxzj";

const TSearchLayout kNameLayout{
    kNameHeaderSize, kNameRecordSize, {kLastNameOffset, kFirstNameOffset}, kIdOffset};

struct TSearchRun {
  TBenchTables& Tables;
  TBenchSummary& Summary;
};

// A sort-index entry as the form keeps it: the slot, then its 8-byte key.
struct TEntry {
  int32_t Slot;
  uint8_t Key[8];
};

// The engine's search from the middle of the table. Sorted, the order is a
// shuffle of every slot, so that consecutive positions lie anywhere in the
// file, as they do in an order on a name.
void FindNoMatch(TSearchRun& Run, benchmark::State& State, int32_t Records, bool Sorted,
                 int32_t Threads, const std::string& Figure) {
  if (!Ready(Run.Tables, State, Records)) return;
  const std::unique_ptr<TTableFile> File = PosixFileSystem().OpenOrCreate(Run.Tables.Path());
  if (!File) return State.SkipWithError("the table could not be opened");
  std::vector<TEntry> Entries;
  TSearchOrder Order{Records, nullptr, 0, 0};
  if (Sorted) {
    Entries.resize(static_cast<size_t>(Records));
    for (int32_t i = 0; i < Records; ++i) Entries[static_cast<size_t>(i)].Slot = i;
    std::shuffle(Entries.begin(), Entries.end(), std::mt19937(13));
    Order = {Records, Entries.data(), Records, sizeof(TEntry)};
  }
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

// Asks a peer the search once a round; Ask answers with the rows and the
// query's seconds.
template <typename TAsk>
void AskPeer(TSearchRun& Run, benchmark::State& State, const std::string& Figure,
             const std::string& Sql, TAsk Ask) {
  std::vector<TRound> Rounds;
  std::vector<std::string> Rows;
  for (auto _ : State) {
    const TRound Round = StartRound(Run.Tables);
    const double Seconds = Ask(Sql, Rows);
    if (Seconds < 0) return State.SkipWithError("the peer gave no time");
    EndRound(State, Rounds, Round, Seconds);
    if (!Rows.empty()) return State.SkipWithError("the peer found a record");
  }
  Report(Run.Tables, Run.Summary, State, Figure, Rounds);
}

void SqliteFind(TSearchRun& Run, benchmark::State& State, int32_t Records) {
  if (!Ready(Run.Tables, State, Records)) return;
  TSqlitePeer Peer(Run.Tables.Dir());
  if (LoadPeer(Run.Tables, State, Peer) < 0) return;
  AskPeer(Run, State, "sqlite_find_nomatch", FindQuery("LIKE"),
          [&](const std::string& Sql, auto& Rows) { return Peer.Ask(Sql, Rows); });
}

void DuckdbFind(TSearchRun& Run, benchmark::State& State, int32_t Records) {
  if (!Ready(Run.Tables, State, Records)) return;
  TDuckdbPeer Peer;
  if (LoadPeer(Run.Tables, State, Peer) < 0) return;
  AskPeer(Run, State, "duckdb_find_nomatch", FindQuery("ILIKE"),
          [&](const std::string& Sql, auto& Rows) { return Peer.Ask(Sql, Rows); });
}

}  // namespace

void RegisterSearchBenchmarks(TBenchTables& Tables, TBenchSummary& Summary, int32_t Records,
                              int32_t Rounds) {
  // Kept for the whole run, as the benchmarks are.
  static std::vector<std::unique_ptr<TSearchRun>> Runs;
  Runs.push_back(std::make_unique<TSearchRun>(TSearchRun{Tables, Summary}));
  TSearchRun& Run = *Runs.back();
  const std::string At = std::string("/").append(std::to_string(Records));
  auto Add = [&](const std::string& Name, auto Function) {
    return benchmark::RegisterBenchmark((Name + At).c_str(), Function)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(Rounds);
  };
  const int32_t N = Records;
  Add("FindNoMatch",
      [&Run, N](benchmark::State& S) { FindNoMatch(Run, S, N, false, 0, "find_nomatch"); });
  Add("FindNoMatchOneThread",
      [&Run, N](benchmark::State& S) { FindNoMatch(Run, S, N, false, 1, "find_nomatch_1thread"); });
  Add("FindNoMatchSorted",
      [&Run, N](benchmark::State& S) { FindNoMatch(Run, S, N, true, 0, "find_nomatch_sorted"); });
  Add("SqliteFindNoMatch", [&Run, N](benchmark::State& S) {
    SqliteFind(Run, S, N);
  })->Iterations(5);
  Add("DuckdbFindNoMatch", [&Run, N](benchmark::State& S) {
    DuckdbFind(Run, S, N);
  })->Iterations(5);
}
