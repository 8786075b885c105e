#include "FilterBench.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "BenchRounds.h"
#include "BenchSummary.h"
#include "BenchTables.h"
#include "DuckdbPeer.h"
#include "PeerLoad.h"
#include "SqlitePeer.h"
#include "engine/TRecordFilter.h"
#include "os/LittleEndian.h"
#include "os/TTableFile.h"
#include "support/NameRecord.h"

namespace {

using Clock = BenchClock;

// No made-up name holds it, so the filter shows nothing.
constexpr const char* kNoMatchText = "qxzj";

const TSearchLayout kNameLayout{
    kNameHeaderSize, kNameRecordSize, {kLastNameOffset, kFirstNameOffset}, kIdOffset};

struct TFilterRun {
  TBenchTables& Tables;
  TBenchSummary& Summary;
};

// A sort-index entry as the form keeps it: the slot, then its 8-byte key.
struct TEntry {
  int32_t Slot;
  uint8_t Key[8];
};

// What a figure filters on: no record, or the one record whose ID is the text
// (the made-up names hold no digits).
enum class TWanted : uint8_t { None, One };

// The ID of the record a third of the way into the table, as text; empty
// when it cannot be read.
std::string OneId(TTableFile& File, int32_t Records) {
  uint8_t Bytes[4];
  if (File.ReadAt(NameSlotOffset(Records / 3) + kIdOffset, Bytes, 4) != 4) return {};
  return std::to_string(LoadLittleInt32(Bytes));
}

// The engine's filter over the whole table. Sorted, the order beneath is a
// shuffle of every slot, as an order on a name is to the file.
void Filter(TFilterRun& Run, benchmark::State& State, int32_t Records, bool Sorted, TWanted Wanted,
            const std::string& Figure) {
  if (!Ready(Run.Tables, State, Records)) return;
  const std::unique_ptr<TTableFile> File = PosixFileSystem().OpenOrCreate(Run.Tables.Path());
  if (!File) return State.SkipWithError("the table could not be opened");
  const std::string Text = Wanted == TWanted::None ? kNoMatchText : OneId(*File, Records);
  if (Text.empty()) return State.SkipWithError("the table could not be read");
  std::vector<TEntry> Entries;
  TSearchOrder Order{Records, nullptr, 0, 0};
  if (Sorted) {
    Entries.resize(static_cast<size_t>(Records));
    for (int32_t i = 0; i < Records; ++i) Entries[static_cast<size_t>(i)].Slot = i;
    std::shuffle(Entries.begin(), Entries.end(), std::mt19937(13));
    Order = {Records, Entries.data(), Records, sizeof(TEntry)};
  }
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

// Asks a peer the count once a round; Ask answers with the rows and the
// query's seconds.
template <typename TAsk>
void AskPeer(TFilterRun& Run, benchmark::State& State, TWanted Wanted, const std::string& Figure,
             const char* Operator, TAsk Ask) {
  std::string Text = kNoMatchText;
  if (Wanted == TWanted::One) {
    const std::unique_ptr<TTableFile> File = PosixFileSystem().OpenOrCreate(Run.Tables.Path());
    if (File) Text = OneId(*File, Run.Tables.Records());
    if (!File || Text.empty()) return State.SkipWithError("the table could not be read");
  }
  const std::string Sql = CountQuery(Operator, Text, Wanted);
  const std::string Expected = Wanted == TWanted::None ? "0" : "1";
  std::vector<TRound> Rounds;
  std::vector<std::string> Rows;
  for (auto _ : State) {
    const TRound Round = StartRound(Run.Tables);
    const double Seconds = Ask(Sql, Rows);
    if (Seconds < 0) return State.SkipWithError("the peer gave no time");
    EndRound(State, Rounds, Round, Seconds);
    if (Rows.size() != 1 || Rows[0] != Expected)
      return State.SkipWithError("the peer counted other records");
  }
  Report(Run.Tables, Run.Summary, State, Figure, Rounds);
}

void SqliteCount(TFilterRun& Run, benchmark::State& State, int32_t Records, TWanted Wanted,
                 const std::string& Figure) {
  if (!Ready(Run.Tables, State, Records)) return;
  TSqlitePeer Peer(Run.Tables.Dir());
  if (LoadPeer(Run.Tables, State, Peer) < 0) return;
  AskPeer(Run, State, Wanted, Figure, "LIKE",
          [&](const std::string& Sql, auto& Rows) { return Peer.Ask(Sql, Rows); });
}

void DuckdbCount(TFilterRun& Run, benchmark::State& State, int32_t Records, TWanted Wanted,
                 const std::string& Figure) {
  if (!Ready(Run.Tables, State, Records)) return;
  TDuckdbPeer Peer;
  if (LoadPeer(Run.Tables, State, Peer) < 0) return;
  AskPeer(Run, State, Wanted, Figure, "ILIKE",
          [&](const std::string& Sql, auto& Rows) { return Peer.Ask(Sql, Rows); });
}

}  // namespace

void RegisterFilterBenchmarks(TBenchTables& Tables, TBenchSummary& Summary, int32_t Records,
                              int32_t Rounds) {
  // Kept for the whole run, as the benchmarks are.
  static std::vector<std::unique_ptr<TFilterRun>> Runs;
  Runs.push_back(std::make_unique<TFilterRun>(TFilterRun{Tables, Summary}));
  TFilterRun& Run = *Runs.back();
  const std::string At = std::string("/").append(std::to_string(Records));
  auto Add = [&](const std::string& Name, auto Function) {
    return benchmark::RegisterBenchmark((Name + At).c_str(), Function)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(Rounds);
  };
  const int32_t N = Records;
  const TWanted None = TWanted::None;
  const TWanted One = TWanted::One;
  Add("FilterNoMatch",
      [&Run, N](benchmark::State& S) { Filter(Run, S, N, false, None, "filter_nomatch"); });
  Add("FilterNoMatchSorted",
      [&Run, N](benchmark::State& S) { Filter(Run, S, N, true, None, "filter_nomatch_sorted"); });
  Add("FilterOne", [&Run, N](benchmark::State& S) { Filter(Run, S, N, false, One, "filter_one"); });
  Add("FilterOneSorted",
      [&Run, N](benchmark::State& S) { Filter(Run, S, N, true, One, "filter_one_sorted"); });
  Add("SqliteFilterNoMatch", [&Run, N, None](benchmark::State& S) {
    SqliteCount(Run, S, N, None, "sqlite_filter_nomatch");
  })->Iterations(5);
  Add("SqliteFilterOne", [&Run, N, One](benchmark::State& S) {
    SqliteCount(Run, S, N, One, "sqlite_filter_one");
  })->Iterations(5);
  Add("DuckdbFilterNoMatch", [&Run, N, None](benchmark::State& S) {
    DuckdbCount(Run, S, N, None, "duckdb_filter_nomatch");
  })->Iterations(5);
  Add("DuckdbFilterOne", [&Run, N, One](benchmark::State& S) {
    DuckdbCount(Run, S, N, One, "duckdb_filter_one");
  })->Iterations(5);
}
