// A table file whose bytes live in a string, for the engine's tests that read
// a table without a disk: reads past the end come up short, and a test may
// make the size or the reads fail, or tell a size larger than the bytes (as
// when another program cuts the file short after a reader took its size).
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "os/TTableFile.h"

class TMemoryTable final : public TTableFile {
 public:
  explicit TMemoryTable(std::string Bytes) : FBytes(std::move(Bytes)) {}
  int64_t Size() override {
    if (FailSize) return -1;
    return FToldSize >= 0 ? FToldSize : static_cast<int64_t>(FBytes.size());
  }
  int32_t ReadAt(int64_t Offset, void* Buffer, int32_t Count) override {
    if (FailReads || Offset < 0 || Count < 0 || Offset + Count > FFailFrom) return -1;
    const auto Start = static_cast<size_t>(Offset);
    if (Start >= FBytes.size()) return 0;
    const size_t Got = std::min(static_cast<size_t>(Count), FBytes.size() - Start);
    std::memcpy(Buffer, FBytes.data() + Start, Got);
    return static_cast<int32_t>(Got);
  }
  bool WriteAt(int64_t, const void*, int32_t) override { return false; }
  bool Truncate(int64_t) override { return false; }
  bool Sync() override { return true; }
  bool Lock() override { return true; }
  void Unlock() override {}

  std::string FBytes;
  int64_t FToldSize = -1;         // the size Size() tells; -1 for the bytes' own
  int64_t FFailFrom = INT64_MAX;  // a read that reaches this offset fails
  bool FailSize = false;
  bool FailReads = false;
};
