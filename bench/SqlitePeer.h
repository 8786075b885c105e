// SQLite, through its command-line shell (sqlite3), as a peer the name form
// is compared with: the table's records loaded into a database file, then
// asked the peers' question (PeerTable.h). Its time is what the shell's own
// timer reports for the query, without the shell's start.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class TSqlitePeer {
 public:
  // The database and its scripts go into Dir; the database is deleted with
  // the peer.
  explicit TSqlitePeer(std::string Dir);
  ~TSqlitePeer();
  TSqlitePeer(const TSqlitePeer&) = delete;
  TSqlitePeer& operator=(const TSqlitePeer&) = delete;

  static bool Installed();

  // Loads the records of the peers' CSV file into a fresh database. The
  // seconds the shell took, or -1 when it failed.
  double Load(const std::string& Csv);

  // Asks for the page of Rows rows from Offset on. Ids gets each row's ID;
  // the result is the query's seconds, or -1 when the shell gave no time.
  double Page(int32_t Offset, int32_t Rows, std::vector<std::string>& Ids);

  // Runs one query; Rows gets the lines it printed. The query's seconds, or
  // -1 when the shell gave no time.
  double Ask(const std::string& Sql, std::vector<std::string>& Rows);

 private:
  std::string FDir;
  std::string FDatabase;
};
