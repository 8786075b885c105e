// The engine's bulk append (an import's records): the records go after the
// last whole slot under the save journal's undo entry, so that until the
// journal is told the append finished, a power cut or a failure takes every
// one of them off again and puts Counter back.
#include <algorithm>
#include <vector>

#include "engine/TSaveJournal.h"
#include "engine/TableEngine.h"
#include "os/LittleEndian.h"

namespace {

// Records written at once: about 4 MB of the name table's, few enough calls
// that their cost vanishes, and a progress step about every 20 ms.
constexpr int64_t kChunkBytes = 4 << 20;

// Where Count more records would go, read under the lock: Counter, and the
// slot after the last whole one. Measured here, not taken from the caller:
// another copy may have appended since the caller counted the records, and
// the room left is what counts now. TableFull when the records would take
// the file to the format's largest size.
TTableError AppendStart(TTableFile& File, int32_t RecordSize, int64_t Count, int32_t& Counter,
                        int32_t& Slot) {
  uint8_t CounterBytes[4];
  const int32_t Got = File.ReadAt(0, CounterBytes, 4);
  if (Got < 0) return TableErrorFromErrno(File.LastErrno(), false);
  if (Got != 4) return TTableError::WrittenUnlocked;  // cut below its header
  Counter = LoadLittleInt32(CounterBytes);
  const int64_t FileSize = File.Size();
  if (FileSize < 0) return TableErrorFromErrno(File.LastErrno(), false);
  Slot = SlotCount(FileSize, RecordSize);
  if (SlotOffset(Slot, RecordSize) + Count * RecordSize >= kMaxFileSize)
    return TTableError::TableFull;
  return TTableError::None;
}

}  // namespace

TTableError TTableEngine::AppendRecords(int64_t Count, const TRecordSource& Source,
                                        TStepProgress* Progress, int32_t& FirstSlot,
                                        bool& Cancelled, bool& Switched) {
  FirstSlot = -1;
  Cancelled = false;
  Switched = false;
  if (Progress && !Progress->Step(0, Count)) {
    Cancelled = true;
    return TTableError::None;
  }
  AwaitLearnedIds();
  // The records are the table's only once all of them are: until then the
  // count stays what it was, also for a window that repaints meanwhile.
  FBulkAppending = true;
  const TTableError Error = UnderLock(Switched, [&](TSaveJournal& Journal) {
    return AppendLocked(Journal, Count, Source, Progress, FirstSlot, Cancelled);
  });
  FBulkAppending = false;
  return Error;
}

TTableError TTableEngine::AppendLocked(TSaveJournal& Journal, int64_t Count,
                                       const TRecordSource& Source, TStepProgress* Progress,
                                       int32_t& FirstSlot, bool& Cancelled) {
  const int32_t Size = RecordSize();
  int32_t Counter = 0;
  int32_t Slot = 0;
  if (const TTableError Error = AppendStart(*FFile, Size, Count, Counter, Slot);
      Error != TTableError::None)
    return Error;
  if (Count >= INT32_MAX) return TTableError::TableFull;
  // Numbered as new records are: from Counter on, over the numbers records
  // already hold.
  int32_t FirstId = 0;
  if (const TTableError Error = NextIds(Counter, Slot, static_cast<int32_t>(Count), FirstId);
      Error != TTableError::None)
    return Error;
  if (Count == 0) {
    FirstSlot = Slot;
    return TTableError::None;
  }

  int64_t Start = 0;
  if (!Journal.BeginBulkAppend(Counter, Start)) return CauseOf(*FFile, true);
  // From here on every way out but the last takes the records off again.
  const auto GiveUp = [&](TTableError Error) {
    Journal.AbortBulkAppend();
    return Error;
  };
  const int64_t PerChunk = std::max<int64_t>(kChunkBytes / Size, 1);
  std::vector<uint8_t> Buffer(static_cast<size_t>(std::min(PerChunk, Count) * Size));
  for (int64_t First = 0; First < Count; First += PerChunk) {
    const auto InChunk = static_cast<int32_t>(std::min(PerChunk, Count - First));
    Source(First, InChunk, static_cast<int32_t>(FirstId + First), Buffer.data());
    if (!FFile->WriteAt(Start + First * Size, Buffer.data(), InChunk * Size))
      return GiveUp(CauseOf(*FFile, true));
    if (Progress && !Progress->Step(First + InChunk, Count)) {
      Cancelled = true;
      return GiveUp(TTableError::None);
    }
  }
  // Counter's 4 bytes alone: the rest of the header holds the journal's entry.
  uint8_t CounterBytes[4];
  StoreLittleInt32(CounterBytes, static_cast<int32_t>(FirstId + Count));
  if (!FFile->WriteAt(0, CounterBytes, 4) || !FFile->Sync()) return GiveUp(CauseOf(*FFile, true));
  if (!Journal.FinishBulkAppend()) return GiveUp(CauseOf(*FFile, true));
  FirstSlot = static_cast<int32_t>((Start - HeaderSize) / Size);
  FLastRecordCount = std::max<int32_t>(FLastRecordCount, FirstSlot + static_cast<int32_t>(Count));
  IdsTaken(FirstId, static_cast<int32_t>(Count), FirstSlot);
  return TTableError::None;
}

TTableError TTableEngine::PutBackRecords(int64_t Count, const TKeptSource& Source,
                                         int32_t& FirstSlot, bool& Switched) {
  FirstSlot = -1;
  Switched = false;
  if (FCodec.IdOffset() < 0) return TTableError::IdTaken;
  return UnderLock(Switched, [&](TSaveJournal& Journal) {
    return PutBackLocked(Journal, Count, Source, FirstSlot);
  });
}

// The records go in as an import's do, under the journal's undo entry; their
// IDs are checked against the table's once they are written, before the
// journal is told the append finished, so that a clash takes them all off
// again and leaves Counter as it was.
TTableError TTableEngine::PutBackLocked(TSaveJournal& Journal, int64_t Count,
                                        const TKeptSource& Source, int32_t& FirstSlot) {
  const int32_t Size = RecordSize();
  const int32_t IdAt = FCodec.IdOffset();
  int32_t Counter = 0;
  int32_t Slot = 0;
  if (const TTableError Error = AppendStart(*FFile, Size, Count, Counter, Slot);
      Error != TTableError::None)
    return Error;
  if (Count <= 0) return TTableError::None;

  int64_t Start = 0;
  // Records put back keep IDs of any value: the entry sets them no floor.
  if (!Journal.BeginBulkAppend(Counter, Start, INT32_MIN)) return CauseOf(*FFile, true);
  const auto GiveUp = [&](TTableError Error) {
    Journal.AbortBulkAppend();
    return Error;
  };
  // The IDs put back, to be looked for among the records already there, and
  // the sort index's keys of the records, to follow them without a sort.
  std::vector<int32_t> Ids;
  Ids.reserve(static_cast<size_t>(Count));
  std::vector<uint64_t> Keys;
  const bool Indexed = FIndex.Valid() && FIndex.Size() == Slot;
  const int64_t PerChunk = std::max<int64_t>(kChunkBytes / Size, 1);
  std::vector<uint8_t> Buffer(static_cast<size_t>(std::min(PerChunk, Count) * Size));
  for (int64_t First = 0; First < Count; First += PerChunk) {
    const auto InChunk = static_cast<int32_t>(std::min(PerChunk, Count - First));
    if (!Source(First, InChunk, Buffer.data())) return GiveUp(TTableError::IoError);
    for (int32_t i = 0; i < InChunk; ++i) {
      const uint8_t* Record = Buffer.data() + static_cast<size_t>(i) * static_cast<size_t>(Size);
      Ids.push_back(LoadLittleInt32(Record + IdAt));
      if (Indexed) Keys.push_back(FIndex.KeyOf(Record));
    }
    if (!FFile->WriteAt(Start + First * Size, Buffer.data(), InChunk * Size))
      return GiveUp(CauseOf(*FFile, true));
  }
  std::sort(Ids.begin(), Ids.end());
  bool Taken = std::adjacent_find(Ids.begin(), Ids.end()) != Ids.end();
  const TTableError Error = ForEachSlot(0, Slot, [&](int32_t, const uint8_t* Record) {
    Taken = Taken || std::binary_search(Ids.begin(), Ids.end(), LoadLittleInt32(Record + IdAt));
    return !Taken;
  });
  if (Error != TTableError::None) return GiveUp(Error);
  if (Taken) return GiveUp(TTableError::IdTaken);
  // Counter never falls back, and never hands out a number put back.
  const int32_t Highest = Ids.back();
  if (Highest >= Counter && Highest < INT32_MAX) {
    uint8_t CounterBytes[4];
    StoreLittleInt32(CounterBytes, Highest + 1);
    if (!FFile->WriteAt(0, CounterBytes, 4)) return GiveUp(CauseOf(*FFile, true));
  }
  if (!FFile->Sync()) return GiveUp(CauseOf(*FFile, true));
  if (!Journal.FinishBulkAppend()) return GiveUp(CauseOf(*FFile, true));
  FirstSlot = static_cast<int32_t>((Start - HeaderSize) / Size);
  FLastRecordCount = std::max<int32_t>(FLastRecordCount, FirstSlot + static_cast<int32_t>(Count));
  // The IDs put back are IDs a new record must step over, where they are not
  // below Counter now.
  for (const int32_t Id : Ids) NoteIdValue(Id);
  if (FIds.KnownTo >= FirstSlot) FIds.KnownTo = FirstSlot + static_cast<int32_t>(Count);
  FIndex.AppendSlots(Keys, Slot);
  return TTableError::None;
}
