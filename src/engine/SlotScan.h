// Reading a stretch of a table's slots many at a time, for the scans that
// look through the records: the engine's look-ups and ID reads, and the save
// journal's check for a record its entry names.
#pragma once

#include <cstdint>
#include <functional>

#include "os/TTableFile.h"

// Records read at once: about a quarter of a megabyte for the name table.
constexpr int32_t kSlotsPerRead = 512;

enum class TSlotScan : uint8_t {
  kDone,        // every slot visited, or Visit answered false
  kReadFailed,  // a read failed: the file's errno says why
  kCutShort,    // the file ended before To: a program that takes no lock cut it
};

// Calls Visit(Slot, Record) for the whole slots From..To-1 of File, a table
// of RecordSize-byte records, until Visit answers false.
TSlotScan ForEachSlotOf(TTableFile& File, int32_t RecordSize, int32_t From, int32_t To,
                        const std::function<bool(int32_t, const uint8_t*)>& Visit);
