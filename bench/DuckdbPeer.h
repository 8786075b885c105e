// DuckDB as a peer the name form is compared with: its Node.js package runs
// bench/duckdb/peer.mjs in a process of its own, which loads the table's
// records into memory once and then answers the peers' question
// (PeerTable.h) as often as it is asked, timing each query itself.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ChildProcess.h"

class TDuckdbPeer {
 public:
  // The peer's script, from NAMEFORM_BENCH_DUCKDB (make bench installs it
  // with its packages); empty when it is not set or not there.
  static std::string Script();

  // Starts node on Script and loads the peers' CSV file. The seconds the
  // load took in DuckDB, or -1 when it failed.
  double Load(const std::string& Script, const std::string& Csv);

  // Asks for the page of Rows rows from Offset on. Ids gets each row's ID;
  // the result is the query's seconds, or -1 when there was no answer.
  double Page(int32_t Offset, int32_t Rows, std::vector<std::string>& Ids);

  // Runs one query (on one line); Rows gets each row's first column. The
  // query's seconds, or -1 when there was no answer.
  double Ask(const std::string& Sql, std::vector<std::string>& Rows);

 private:
  TChildProcess FNode;
};
