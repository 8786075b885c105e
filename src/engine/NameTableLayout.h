// The name table's bytes as the exchange of records with other programs
// reads and writes them: a header with Counter in its first four bytes, then
// fixed-size records. Integers are little-endian, texts Windows-1252.
#pragma once

#include <cstdint>

namespace NameTable {

constexpr int32_t kHeaderSize = 1021;  // Counter at 0, the rest reserved
constexpr int32_t kRecordSize = 467;
constexpr int32_t kIdOffset = 0;
constexpr int32_t kLastNameOffset = 4;    // a length byte, then up to 80 characters
constexpr int32_t kFirstNameOffset = 85;  // the same; the 301 bytes after it belong to no field
constexpr int32_t kNameSize = 80;
// Offsets are signed 32-bit values, so the file stays below 2 GiB: 4,598,463
// records at most.
constexpr int64_t kMaxRecords = ((int64_t{1} << 31) - kHeaderSize) / kRecordSize;

// Whole records in a file of Size bytes; a partial one at the end is not one.
constexpr int64_t RecordCount(int64_t Size) {
  return Size < kHeaderSize ? 0 : (Size - kHeaderSize) / kRecordSize;
}

}  // namespace NameTable
