// The engine's reads by ID: the next ID a new record takes, and the slot
// that holds a given record wherever another program moved it. Both read
// many records at a time; neither runs at start-up.
#include <algorithm>
#include <climits>
#include <vector>

#include "engine/TableEngine.h"
#include "os/LittleEndian.h"

namespace {

// Records read at once: about a quarter of a megabyte for the name table.
constexpr int32_t kSlotsPerRead = 512;

}  // namespace

TTableError TTableEngine::ForEachSlot(int32_t From, int32_t To,
                                      const std::function<bool(int32_t, const uint8_t*)>& Visit) {
  const int32_t Size = RecordSize();
  std::vector<uint8_t> Chunk(static_cast<size_t>(kSlotsPerRead) * static_cast<size_t>(Size));
  for (int32_t Slot = std::max(From, 0); Slot < To;) {
    const int32_t Count = std::min(kSlotsPerRead, To - Slot);
    const int32_t Got = FFile->ReadAt(SlotOffset(Slot, Size), Chunk.data(), Count * Size);
    if (Got < 0) return CauseOf(*FFile, false);
    const int32_t Whole = Got / Size;
    for (int32_t i = 0; i < Whole; ++i)
      if (!Visit(Slot + i, Chunk.data() + static_cast<size_t>(i) * static_cast<size_t>(Size)))
        return TTableError::None;
    // The slots were measured under the lock: a read that stops short of
    // them failed.
    if (Whole < Count) return TTableError::IoError;
    Slot += Count;
  }
  return TTableError::None;
}

// A new record takes the larger of Counter and one more than the highest ID
// in the file, so that a Counter left behind by another tool or an older
// backup, or a negative one, never hands out an ID again. The highest ID is
// learned at the first new record and then only the slots appended since are
// read; a file now shorter than what was learned is learned again. IDs end
// below the largest 32-bit number, as Counter must still hold the next one.
TTableError TTableEngine::NextId(int32_t Counter, int32_t SlotsNow, int32_t& Id) {
  const int32_t IdAt = FCodec.IdOffset();
  int64_t Next = Counter;
  if (IdAt >= 0) {
    if (SlotsNow < FIdsKnownTo) ForgetIds();
    const TTableError Error =
        ForEachSlot(FIdsKnownTo, SlotsNow, [this, IdAt](int32_t, const uint8_t* Record) {
          FHighestId = std::max<int64_t>(FHighestId, LoadLittleInt32(Record + IdAt));
          return true;
        });
    if (Error != TTableError::None) return Error;
    FIdsKnownTo = std::max(FIdsKnownTo, SlotsNow);
    Next = std::max(Next, FHighestId + 1);
  }
  if (Next >= INT32_MAX) return TTableError::IdsUsedUp;
  Id = static_cast<int32_t>(Next);
  return TTableError::None;
}

int32_t TTableEngine::FindRecord(const uint8_t* Original, TTableError& Error) {
  bool Failed = false;
  const int32_t Count = RecordCount(Failed);
  if (Failed) {
    Error = CauseOf(*FFile, false);
    return -1;
  }
  int32_t Found = -1;
  Error = ForEachSlot(0, Count, [&](int32_t Slot, const uint8_t* Record) {
    if (!FCodec.SameRecord(Original, Record)) return true;
    Found = Slot;
    return false;
  });
  return Error == TTableError::None ? Found : -1;
}
