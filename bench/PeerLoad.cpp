#include "PeerLoad.h"

#include <string>

namespace {

// The peers' text file of the current table; empty, with the benchmark
// skipped, when it cannot be written.
std::string PeerCsv(TBenchTables& Tables, benchmark::State& State) {
  std::string Csv = Tables.Csv();
  if (Csv.empty()) State.SkipWithError("the peers' text file could not be written");
  return Csv;
}

double Skipped(benchmark::State& State, const char* Why) {
  State.SkipWithError(Why);
  return -1;
}

}  // namespace

double LoadPeer(TBenchTables& Tables, benchmark::State& State, TSqlitePeer& Peer) {
  if (!TSqlitePeer::Installed()) return Skipped(State, "sqlite3 is not installed");
  const std::string Csv = PeerCsv(Tables, State);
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
