// TKeptRecords: the records an undo took off the table (a new record, an
// import), kept byte for byte so that Redo puts back exactly what was there.
// A few stay in memory; an import's many go to a temporary file that is gone
// with the object, so that an undone import of millions of records does not
// hold the table's size in memory.
#pragma once

#include <QTemporaryFile>
#include <cstdint>
#include <memory>
#include <vector>

class TKeptRecords {
 public:
  explicit TKeptRecords(int32_t RecordSize) : FRecordSize(RecordSize) {}

  // Forgets every record kept.
  void Clear();
  // Keeps Count more records of RecordSize bytes each. False when the
  // temporary file could not take them.
  bool Add(const uint8_t* Records, int32_t Count);
  int64_t Count() const { return FCount; }
  // Copies records [First, First + Count) into Out. False when the
  // temporary file could not be read.
  bool Read(int64_t First, int32_t Count, uint8_t* Out);

 private:
  // Above this many bytes the records go to the file.
  static constexpr int64_t kInMemory = 16 << 20;
  int32_t FRecordSize;
  int64_t FCount = 0;
  std::vector<uint8_t> FMemory;
  std::unique_ptr<QTemporaryFile> FFile;
};
