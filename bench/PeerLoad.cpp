/*
 * Takes a peer from an empty database to reported rounds. AskLoadedPeer makes the table current,
 * builds the peer, loads it and hands Questions a function that asks it; AskRounds then calls that
 * function once per round. A negative number of seconds stands for failure throughout, and whoever
 * first sees the failure marks the benchmark skipped, so callers further up just return.
 */
#include "PeerLoad.h"

#include <string>

#include "BenchRounds.h"

namespace {

// The peers' text file of the current table; empty, with the benchmark
// skipped, when it cannot be written.
std::string PeerCsv(TBenchTables& Tables, benchmark::State& State) {
  std::string Csv = Tables.Csv();
  if (Csv.empty()) State.SkipWithError("the peers' text file could not be written");
  return Csv;
}

// Marks the skip and yields the -1 in one expression, so that LoadPeer can return both from a
// single statement.
double Skipped(benchmark::State& State, const char* Why) {
  State.SkipWithError(Why);
  return -1;
}

}  // namespace

double LoadPeer(TBenchTables& Tables, benchmark::State& State, TSqlitePeer& Peer) {
  if (!TSqlitePeer::Installed()) return Skipped(State, "sqlite3 is not installed");
  const std::string Csv = PeerCsv(Tables, State);
  // PeerCsv has already given the reason for the skip, so only the -1 is left to pass on.
  if (Csv.empty()) return -1;
  const double Seconds = Peer.Load(Csv);
  return Seconds < 0 ? Skipped(State, "loading into SQLite failed") : Seconds;
}

double LoadPeer(TBenchTables& Tables, benchmark::State& State, TDuckdbPeer& Peer) {
  const std::string Script = TDuckdbPeer::Script();
  if (Script.empty()) return Skipped(State, "no DuckDB peer (NAMEFORM_BENCH_DUCKDB)");
  const std::string Csv = PeerCsv(Tables, State);
  if (Csv.empty()) return -1;
  const double Seconds = Peer.Load(Script, Csv);
  return Seconds < 0 ? Skipped(State, "loading into DuckDB failed") : Seconds;
}

std::string PeerFigure(TPeerKind Kind) {
  return Kind == TPeerKind::Sqlite ? "sqlite" : "duckdb";
}

std::string PeerBenchmark(TPeerKind Kind) {
  return Kind == TPeerKind::Sqlite ? "Sqlite" : "Duckdb";
}

const char* CaselessLike(TPeerKind Kind) {
  return Kind == TPeerKind::Sqlite ? "LIKE" : "ILIKE";
}

void AskLoadedPeer(TPeerKind Kind, TBenchTables& Tables, benchmark::State& State, int32_t Records,
                   const std::function<void(const TPeerAsk&)>& Questions) {
  if (!Ready(Tables, State, Records)) return;
  if (Kind == TPeerKind::Sqlite) {
    TSqlitePeer Peer(Tables.Dir());
    if (LoadPeer(Tables, State, Peer) < 0) return;
    // The function holds the peer by reference, and the peer ends with this block: Questions must
    // do its asking before it returns and not keep the function.
    Questions([&Peer](const std::string& Sql, auto& Rows) { return Peer.Ask(Sql, Rows); });
  } else {
    TDuckdbPeer Peer;
    if (LoadPeer(Tables, State, Peer) < 0) return;
    Questions([&Peer](const std::string& Sql, auto& Rows) { return Peer.Ask(Sql, Rows); });
  }
}

void AskRounds(const TPeerAsk& Ask, const TFigureRun& Run, benchmark::State& State,
               const std::string& Figure, const std::string& Sql,
               const std::vector<std::string>& Expected, const char* Wrong) {
  std::vector<TRound> Rounds;
  std::vector<std::string> Rows;
  for (auto _ : State) {
    const TRound Round = StartRound(Run.Tables);
    // The round is charged the seconds the peer reports, not the time around this call.
    const double Seconds = Ask(Sql, Rows);
    if (Seconds < 0) return State.SkipWithError("the peer gave no time");
    EndRound(State, Rounds, Round, Seconds);
    // Compared after the round has ended, so the check stays out of its time. Rows must match in
    // number and order; an empty Expected means that no row may come back.
    if (Rows != Expected) return State.SkipWithError(Wrong);
  }
  Report(Run.Tables, Run.Summary, State, Figure, Rounds);
}
