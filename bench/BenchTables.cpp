/*
 * Keeps at most one sized table on disk. Use drops the old table before writing the next, and Csv
 * works from the size and folder that Use recorded. The one-record table has its own folder, which
 * Drop leaves alone.
 */
#include "BenchTables.h"

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <vector>

#include "PeerTable.h"
#include "TableGenerator.h"
#include "support/NameRecord.h"

namespace fs = std::filesystem;

std::string TablePath(const std::string& Dir) {
  return Dir + "/MyInfo.dat";
}

double ReadWhole(const std::string& Path) {
  // Kept between calls, so that only the first allocates the block, and does so before the clock
  // starts.
  static std::vector<char> Block(1 << 20);
  const int Fd = ::open(Path.c_str(), O_RDONLY);
  if (Fd < 0) return 0;
  const auto Start = std::chrono::steady_clock::now();
  while (::read(Fd, Block.data(), Block.size()) > 0) {
  }
  const double Seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
  ::close(Fd);
  return Seconds;
}

bool TBenchTables::Use(int32_t Records, std::string& Why) {
  if (FRecords == Records) return true;
  Drop();
  const std::string Dir = FRunDir + "/table-" + std::to_string(Records);
  fs::create_directories(Dir);
  // The table, and the peers' text file and SQLite's copy, with room to spare.
  const double Needed =
      (double{kNameHeaderSize} + static_cast<double>(Records) * kNameRecordSize) * 1.3 + 64e6;
  struct statvfs Space;
  // Only a known shortage stops the run: when statvfs fails, the write is tried anyway.
  if (::statvfs(Dir.c_str(), &Space) == 0 &&
      double(Space.f_bavail) * double(Space.f_frsize) < Needed) {
    Why = "not enough free space for " + std::to_string(Records) + " records";
    return false;
  }
  if (!WriteNameTable(TablePath(Dir), Records)) {
    Why = "could not write the table";
    fs::remove_all(Dir);
    return false;
  }
  // Set only once the write has succeeded. Until then Drop has left -1 here, so a failed Use
  // leaves no current table and the next call tries again.
  FRecords = Records;
  FDir = Dir;
  ReadWhole(TablePath(Dir));  // into the page cache
  return true;
}

std::string TBenchTables::Csv() {
  if (FRecords < 0) return "";
  const std::string Path = FDir + "/names.csv";
  // A failed write leaves the flag false, so the next call tries again.
  if (!FCsvWritten) FCsvWritten = WriteTableCsv(TablePath(FDir), FRecords, Path);
  return FCsvWritten ? Path : "";
}

std::string TBenchTables::TinyDir() {
  const std::string Dir = FRunDir + "/tiny";
  fs::create_directories(Dir);
  if (!fs::exists(TablePath(Dir))) WriteNameTable(TablePath(Dir), 1);
  return Dir;
}

void TBenchTables::Drop() {
  if (FRecords >= 0) fs::remove_all(FDir);
  FRecords = -1;
  FDir.clear();
  FAppended = 0;
  FCsvWritten = false;
}
