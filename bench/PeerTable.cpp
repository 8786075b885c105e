/*
 * Turns the table file into text for the peers, slot by slot, and builds the query they answer.
 */
#include "PeerTable.h"

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <vector>

#include "support/NameRecord.h"

bool WriteTableCsv(const std::string& TablePath, int32_t Records, const std::string& Csv) {
  std::ofstream Out(Csv);
  const int Fd = ::open(TablePath.c_str(), O_RDONLY);
  if (Fd < 0) return false;
  std::vector<uint8_t> Bytes(kNameRecordSize);
  bool Ok = true;
  for (int32_t Slot = 0; Slot < Records && Ok; ++Slot) {
    // A short read counts as failure too, so a file with fewer than Records slots ends the loop.
    Ok = ::pread(Fd, Bytes.data(), kNameRecordSize, NameSlotOffset(Slot)) == kNameRecordSize;
    const TNameRecord Record = DecodeNameRecord(Bytes.data());
    if (Ok)
      Out << Slot << ',' << Record.Id << ',' << Record.LastName << ',' << Record.FirstName << '\n';
  }
  ::close(Fd);
  // Closing flushes what is still buffered, so a late write error shows in the stream's state
  // tested below.
  Out.close();
  return Ok && bool(Out);
}

std::string MiddlePageQuery(int32_t Offset, int32_t Rows) {
  return "SELECT ID FROM Names ORDER BY lower(substr(LastName, 1, 7)), Slot LIMIT " +
         std::to_string(Rows) + " OFFSET " + std::to_string(Offset) + ";";
}
