// The table file's layout, the rules every reader and writer of it shares:
// a header of HeaderSize bytes whose first 4 hold Counter, the next
// auto-number (little-endian), then whole records of a fixed size, slot 0
// first. Offsets are signed 32-bit values in this format, which bounds the
// file's size and so the number of records.
#pragma once

#include <algorithm>
#include <cstdint>

// The header's size; its bytes after Counter are reserved and carried unchanged.
constexpr int32_t HeaderSize = 1021;
// The largest record a table may have, and the largest file.
constexpr int32_t kMaxRecordSize = 4097;
constexpr int64_t kMaxFileSize = int64_t{1} << 31;

// Whether a file of Size bytes (-1: unknown) can be taken for a table: empty
// (it gets a fresh header) or at least a header long.
inline bool IsTableSize(int64_t Size) {
  return Size == 0 || Size >= HeaderSize;
}

// Whether records of RecordSize bytes can be served at all.
inline bool RecordSizeFits(int32_t RecordSize) {
  return RecordSize >= 1 && RecordSize <= kMaxRecordSize;
}

// The whole slots a file of Size bytes holds. A partial slot at the end is
// not counted; a file cut below its header counts as empty, not negative.
inline int32_t SlotCount(int64_t Size, int32_t RecordSize) {
  const int64_t Count = std::max<int64_t>((Size - HeaderSize) / RecordSize, 0);
  return static_cast<int32_t>(std::min<int64_t>(Count, INT32_MAX));
}

inline int64_t SlotOffset(int32_t Slot, int32_t RecordSize) {
  return HeaderSize + int64_t{Slot} * RecordSize;
}
