// The tables the benchmark measures, one size at a time: each is made on
// first use in a folder of its own under the run's folder, after a check
// that the disk has room for it and its copies in the peers, and deleted when
// another size is asked for or the shelf goes.
#pragma once

#include <cstdint>
#include <string>

// The table file the form opens from Dir (the folder of its executable).
std::string TablePath(const std::string& Dir);

// Reads the file once, front to back, in 1 MiB blocks: the least any pass
// over the table can cost. The seconds it took; 0 when it cannot be opened.
double ReadWhole(const std::string& Path);

class TBenchTables {
 public:
  explicit TBenchTables(std::string RunDir) : FRunDir(std::move(RunDir)) {}
  ~TBenchTables() { Drop(); }
  TBenchTables(const TBenchTables&) = delete;
  TBenchTables& operator=(const TBenchTables&) = delete;

  // Makes the table of Records records the current one (writing it when it
  // is not), then reads it into the page cache. False, with a reason, when
  // it could not be written or there is no room for it.
  bool Use(int32_t Records, std::string& Why);

  // The current table: its size (-1 for none), its folder and its file.
  int32_t Records() const { return FRecords; }
  const std::string& Dir() const { return FDir; }
  std::string Path() const { return TablePath(FDir); }

  // A number for the next record appended to the current table, so that
  // every appended record differs from the ones before.
  int32_t NextAppended() { return FAppended++; }

  // The current table's records as the peers load them (PeerTable.h),
  // written on first use and deleted with the table; empty on failure.
  std::string Csv();

  // The folder of a table of one record, made on first use and kept.
  std::string TinyDir();

 private:
  void Drop();

  std::string FRunDir;
  int32_t FRecords = -1;
  std::string FDir;
  int32_t FAppended = 0;
  bool FCsvWritten = false;
};
