/*
 * Reads slots in chunks through one reused buffer and hands each whole record to a callback, which
 * can end the scan early.
 */
#include "engine/SlotScan.h"

#include <algorithm>
#include <vector>

#include "engine/TableFormat.h"

TSlotScan ForEachSlotOf(TTableFile& File, int32_t RecordSize, int32_t From, int32_t To,
                        const std::function<bool(int32_t, const uint8_t*)>& Visit) {
  std::vector<uint8_t> Chunk(static_cast<size_t>(kSlotsPerRead) * static_cast<size_t>(RecordSize));
  for (int32_t Slot = std::max(From, 0); Slot < To;) {
    // From 0 and To 1000 take a read of 512 slots, then one of 488.
    const int32_t Count = std::min(kSlotsPerRead, To - Slot);
    const int32_t Got = File.ReadAt(SlotOffset(Slot, RecordSize), Chunk.data(), Count * RecordSize);
    if (Got < 0) return TSlotScan::kReadFailed;
    // A partial last record is dropped; the whole ones are visited before the shortfall is
    // reported, so a Visit that stops among them still yields kDone.
    const int32_t Whole = Got / RecordSize;
    for (int32_t i = 0; i < Whole; ++i)
      if (!Visit(Slot + i, Chunk.data() + static_cast<size_t>(i) * static_cast<size_t>(RecordSize)))
        return TSlotScan::kDone;
    if (Whole < Count) return TSlotScan::kCutShort;
    Slot += Count;
  }
  return TSlotScan::kDone;
}
