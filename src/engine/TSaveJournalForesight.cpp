// The save journal's recovery worked out in memory, for readers that may not
// write the table: the same entry, the same fit, the same outcome as Recover,
// but the file is only read. Kept apart from Recover so that the rules that
// write stay in one place and this one only mirrors their result.
#include <algorithm>
#include <cstring>

#include "engine/TSaveJournal.h"
#include "engine/TableFormat.h"

TSaveJournal::TForesight TSaveJournal::Foresee() {
  TForesight Out;
  uint8_t Raw[kEntrySize];
  const int32_t Got = FFile.ReadAt(kEntryOffset, Raw, kEntrySize);
  Out.Size = FFile.Size();
  if (Got < 0 || Out.Size < 0) {
    Out.Recovery = TRecovery::kFailed;
    return Out;
  }
  if (Got < kEntrySize) {
    Out.Recovery = Out.Size < kHeaderSize ? TRecovery::kCutShort : TRecovery::kFailed;
    return Out;
  }
  TEntry Entry{};
  if (!ParseEntry(Raw, FRecordSize, Entry)) return Out;
  bool Failed = false;
  if (!Fits(Entry, Out.Size, Failed)) {
    Out.Recovery = Failed ? TRecovery::kFailed : TRecovery::kUnfit;
    return Out;
  }
  if (Entry.Kind == kBulkAppend) {
    // The append is taken off whole: the file ends where it began.
    Out.Size = std::min(Out.Size, Entry.Start);
    Out.Recovery = TRecovery::kRolledBack;
    return Out;
  }
  // A record save, as RedoRecord finishes it.
  const int64_t Offset = SlotOffset(Entry.Slot);
  const int64_t End = Offset + FRecordSize;
  Out.Recovery = TRecovery::kDropped;
  if (End > Out.Size && (Entry.Kind == kEdit || Offset > Out.Size)) return Out;
  if (Entry.Kind == kNewRecord && Out.Size - End >= FRecordSize) {
    // Saved before the slots that follow, and perhaps edited since: the
    // record stays as the file holds it (only Counter would move).
    if (FIdOffset < 0 || HoldsId(IdOf(Entry.Image), Out.Size, Failed)) {
      Out.Recovery = TRecovery::kRedone;
      return Out;
    }
    if (Failed) Out.Recovery = TRecovery::kFailed;
    return Out;
  }
  // The slot gets the entry's bytes; a new record past the end, or over a
  // partial slot its own torn write left, makes the file end with it.
  if (End > Out.Size) Out.Size = End;
  Out.Slot = Entry.Slot;
  Out.Image.assign(Entry.Image, Entry.Image + FRecordSize);
  Out.Recovery = TRecovery::kRedone;
  return Out;
}
