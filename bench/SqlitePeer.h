// SQLite, through its command-line shell (sqlite3), as a peer the name form
// is compared with: the same records loaded into a table Names(ID, LastName,
// FirstName), then asked for one page in the order of LastName's key. Its
// time is what the shell's own timer reports, without the shell's start.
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

  // Loads the Records records of the table file at TablePath into a fresh
  // database. The seconds the shell took, or -1 when it failed.
  double Load(const std::string& TablePath, int32_t Records);

  // The page of Rows rows from Offset on, in the order of the lower-cased
  // first 7 characters of LastName. Keys gets each row's key; the result is
  // the query's seconds, or -1 when the shell gave no time.
  double Page(int32_t Offset, int32_t Rows, std::vector<std::string>& Keys);

 private:
  std::string FDir;
  std::string FDatabase;
};
