/*
 * Appends fixed-size records to one buffer or, once they outgrow it, to one temporary file, so in
 * either place a record's offset is its index times the record size.
 */
#include "commands/uKeptRecords.h"

#include <algorithm>
#include <cstring>

void TKeptRecords::Clear() {
  FCount = 0;
  // Swapping with an empty vector gives the memory back, which clear() would not have to do.
  std::vector<uint8_t>().swap(FMemory);
  FFile.reset();
}

bool TKeptRecords::Add(const uint8_t* Records, int32_t Count) {
  const int64_t Bytes = int64_t{Count} * FRecordSize;
  // Tested on the total after adding: exactly 16,777,216 bytes still stay in memory, one more byte
  // moves everything.
  if (!FFile && static_cast<int64_t>(FMemory.size()) + Bytes > kInMemory) {
    // Moving to the file: what memory held goes first.
    FFile = std::make_unique<QTemporaryFile>();
    if (!FFile->open() ||
        FFile->write(reinterpret_cast<const char*>(FMemory.data()),
                     static_cast<qint64>(FMemory.size())) != static_cast<qint64>(FMemory.size()))
      return false;
    std::vector<uint8_t>().swap(FMemory);
  }
  if (FFile) {
    if (FFile->write(reinterpret_cast<const char*>(Records), Bytes) != Bytes) return false;
  } else {
    FMemory.insert(FMemory.end(), Records, Records + Bytes);
  }
  FCount += Count;
  return true;
}

bool TKeptRecords::Read(int64_t First, int32_t Count, uint8_t* Out) {
  const int64_t Offset = First * FRecordSize;
  const int64_t Bytes = int64_t{Count} * FRecordSize;
  if (First < 0 || First + Count > FCount) return false;
  if (!FFile) {
    std::memcpy(Out, FMemory.data() + Offset, static_cast<size_t>(Bytes));
    return true;
  }
  // Bytes still buffered from Add are flushed before the position moves.
  return FFile->flush() && FFile->seek(Offset) &&
         FFile->read(reinterpret_cast<char*>(Out), Bytes) == Bytes;
}
