// Removing a record and putting one back. The slots must stay dense (the
// record count comes from the file's size) and the other records keep their
// order, so every record after the place moves by one slot. Moving them in
// place would leave a mix of old and new slots after a crash; instead the
// table is written anew beside the path and renamed over it, which a crash
// or power cut leaves undone or done, never half done. Readers of the format
// see an ordinary table, and other copies of the program see a replaced one.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "engine/TSaveJournal.h"
#include "engine/TableEngine.h"
#include "os/LittleEndian.h"

// What the new table differs in: one slot left out, or one record put in,
// or the records of a range of IDs left out.
struct TTableEngine::TRewrite {
  int32_t Skip = -1;
  int32_t InsertAt = -1;
  const uint8_t* Inserted = nullptr;
  TIdRemoval* Removal = nullptr;
};

// The records RemoveIdRange leaves out: those whose ID lies in [FirstId,
// FirstId + IdCount). The copy fills in the slots they stood in.
struct TTableEngine::TIdRemoval {
  int32_t FirstId = 0;
  int32_t IdCount = 0;
  const TRecordSink* Taken = nullptr;
  std::vector<int32_t> Slots;
  // What this copy saved into them, and the IDs of those another copy
  // changed since, which stay.
  const TRecordPrints* Saved = nullptr;
  std::vector<int32_t>* Changed = nullptr;
};

namespace {

// Records are copied a few hundred at a time: large enough that the copy
// runs at the disk's pace, small enough for the progress to move.
constexpr int32_t kCopyBytes = 1 << 20;

// Where the new table is written before it takes the table's place: beside
// the file the path names in the end, links followed, so that the rename
// replaces that file and not the link. A stale one, left by a crash before
// the rename, is nobody's table: the next rewrite removes it and creates the
// file afresh.
std::string RewritePath(const std::string& RealPath) {
  return RealPath + ".rewrite";
}

}  // namespace

// The slot that holds the record with Wanted's ID, looked for first in Slot
// (where it was), then in the whole table; -1 when it is nowhere. Error is
// set when the file could not be read.
int32_t TTableEngine::FindRecordFrom(int32_t Slot, const uint8_t* Wanted, TTableError& Error) {
  Error = TTableError::None;
  const int32_t Got = ReadSlot(Slot, FOnDisk.get());
  if (Got < 0) {
    Error = CauseOf(*FFile, false);
    return -1;
  }
  if (Got == RecordSize() && FCodec.SameRecord(Wanted, FOnDisk.get())) return Slot;
  if (FCodec.IdOffset() < 0) return -1;
  return FindRecord(Wanted, Error);
}

bool TTableEngine::OwnerChangeAllowed() {
  FOwnerChangeAgreed = false;
  if (!FFile || FFile->OwnerCanBeKept()) return true;
  FOwnerChangeAgreed = FAskOwnerChange && FAskOwnerChange();
  return FOwnerChangeAgreed;
}

bool TTableEngine::FieldsAre(const uint8_t* OnDisk, const uint8_t* Expected) const {
  for (int32_t i = 0; FCodec.ValidFieldNo(i); ++i) {
    const int32_t Offset = FCodec.FieldOffset(i);
    const auto Width = static_cast<size_t>(TFieldCodec::FieldWidth(FCodec.Field(i)));
    if (std::memcmp(OnDisk + Offset, Expected + Offset, Width) != 0) return false;
  }
  return true;
}

TTableError TTableEngine::DeleteRecord(int32_t Slot, const uint8_t* Shown, TWorkProgress* Progress,
                                       bool& Switched, TDeleted* Taken, const uint8_t* Expected) {
  Switched = false;
  if (!OwnerChangeAllowed()) return TTableError::OwnerNotKept;
  return UnderLock(Switched, [&](TSaveJournal&) {
    if (Slot < 0) return TTableError::RecordChanged;
    // The record is looked for under the lock, so that no other copy's
    // delete or save can come between the check and the rewrite, and its
    // bytes are taken as they stand now: an undo puts back what the file
    // held, another copy's saved edit included.
    TTableError Error = TTableError::None;
    const int32_t Found = FindRecordFrom(Slot, Shown, Error);
    if (Error != TTableError::None) return Error;
    if (Found < 0) return TTableError::RecordChanged;
    const auto Size = static_cast<size_t>(RecordSize());
    if (Expected) {
      const int32_t Got = ReadSlot(Found, FOnDisk.get());
      if (Got < 0) return CauseOf(*FFile, false);
      if (Got != RecordSize()) return TTableError::WrittenUnlocked;
      if (!FieldsAre(FOnDisk.get(), Expected)) return TTableError::RecordChanged;
    }
    if (Taken) {
      Taken->Slot = Found;
      const int32_t Kept = ReadSlot(Found, FOnDisk.get());
      if (Kept < 0) return CauseOf(*FFile, false);
      // Found a moment ago, now short: cp is cutting the file under the lock.
      if (Kept != RecordSize()) return TTableError::WrittenUnlocked;
      Taken->Record.assign(FOnDisk.get(), FOnDisk.get() + Size);
      const int32_t Got = ReadSlot(Found + 1, FOnDisk.get());
      if (Got < 0) return CauseOf(*FFile, false);
      Taken->Next.clear();
      if (Got == RecordSize()) Taken->Next.assign(FOnDisk.get(), FOnDisk.get() + Size);
    }
    TRewrite Change;
    Change.Skip = Found;
    return RewriteTable(Change, Progress);
  });
}

TTableError TTableEngine::RestoreRecord(int32_t Slot, const uint8_t* Record, const uint8_t* Next,
                                        TWorkProgress* Progress, bool& Switched, int32_t* PutAt) {
  Switched = false;
  if (!OwnerChangeAllowed()) return TTableError::OwnerNotKept;
  return UnderLock(Switched, [&](TSaveJournal&) {
    bool Failed = false;
    const int32_t Count = RecordCount(Failed);
    if (Failed) return CauseOf(*FFile, false);
    int32_t At = Slot;
    if (FCodec.IdOffset() < 0) {
      if (Slot < 0 || Slot > Count) return TTableError::PlaceGone;
    } else if (Next) {
      // Other copies may have deleted or added records before it since: the
      // record that followed it says where it belongs.
      TTableError Error = TTableError::None;
      At = FindRecordFrom(std::clamp(Slot, 0, std::max(Count - 1, 0)), Next, Error);
      if (Error != TTableError::None) return Error;
      if (At < 0) At = Count;
    } else if (Slot < 0 || Slot > Count) {
      At = Count;
    }
    if (SlotOffset(Count + 1, RecordSize()) >= kMaxFileSize) return TTableError::TableFull;
    TRewrite Change;
    Change.InsertAt = At;
    Change.Inserted = Record;
    const TTableError Error = RewriteTable(Change, Progress);
    if (Error == TTableError::None && PutAt) *PutAt = At;
    return Error;
  });
}

TTableError TTableEngine::RewriteRecord(int32_t Slot, const uint8_t* Expected,
                                        const uint8_t* Wanted, bool& Switched, int32_t* Found) {
  return UnderLock(Switched, [&](TSaveJournal& Journal) {
    const int32_t Size = RecordSize();
    // A delete of an earlier record by another copy moves the record a slot
    // down: it is found by its ID, as a save finds it.
    TTableError Error = TTableError::None;
    const int32_t At = Slot < 0 ? -1 : FindRecordFrom(Slot, Expected, Error);
    if (Error != TTableError::None) return Error;
    if (At < 0) return TTableError::RecordChanged;
    const int32_t Got = ReadSlot(At, FOnDisk.get());
    if (Got < 0) return CauseOf(*FFile, false);
    if (Got != Size || !FieldsAre(FOnDisk.get(), Expected)) return TTableError::RecordChanged;
    std::vector<uint8_t> Merged(static_cast<size_t>(Size));
    FCodec.Merge(Expected, Wanted, FOnDisk.get(), Merged.data());
    if (!Journal.WriteRecord(At, FOnDisk.get(), Merged.data())) return CauseOf(*FFile, true);
    NoteId(Merged.data());
    if (Found) *Found = At;
    return TTableError::None;
  });
}

// The order that makes the rewrite atomic: the new table is written and
// flushed whole under another name, then renamed over the path, then the
// folder is flushed so that the rename itself survives a power cut. Until the
// rename the path names the old table, untouched; after it, the new one,
// already on the disk. Runs under the old table's lock: every other copy
// that saves locks the file at the path first and checks the path under that
// lock, so none writes to the old file after this check, and none reaches the
// new one before it is complete.
TTableError TTableEngine::RewriteTable(const TRewrite& Change, TWorkProgress* Progress) {
  // The table replaced last frees its blocks before another copy of the table
  // takes room on the disk, so that a disk with room for two copies suffices.
  FCloser.Finish();
  // The IDs read ahead come from the file about to be replaced.
  StopLearningIds();
  const std::string Table = FFiles.RealPath(FPath);
  const std::string Temporary = RewritePath(Table);
  std::unique_ptr<TTableFile> Out = FFiles.CreateNew(Temporary);
  if (!Out) {
    const int Errno = FFiles.LastErrno();
    return Errno == EEXIST || Errno == EISDIR ? TTableError::NameTaken
                                              : TableErrorFromErrno(Errno, true);
  }
  Out->LimitLockWait(FLockWait);
  const auto GiveUp = [&](TTableError Error) {
    Out.reset();
    FFiles.Remove(Temporary);
    return Error;
  };

  // The header goes over as it stands: Counter is kept (no ID is ever handed
  // out twice) and the journal's entry was cleared by the recovery before.
  uint8_t Header[HeaderSize];
  const int32_t Got = FFile->ReadAt(0, Header, HeaderSize);
  if (Got < 0) return GiveUp(CauseOf(*FFile, false));
  if (Got != HeaderSize) return GiveUp(TTableError::WrittenUnlocked);
  if (Change.Inserted) {
    // A record put back must not carry a number the table would hand out
    // again, should its Counter have come from an older copy of the table.
    int32_t Highest = INT32_MIN;
    for (int32_t i = 0; FCodec.ValidFieldNo(i); ++i)
      if (FCodec.Field(i).Kind == fkCounter)
        Highest = std::max(Highest, LoadLittleInt32(Change.Inserted + FCodec.FieldOffset(i)));
    if (Highest != INT32_MIN && Highest < INT32_MAX && LoadLittleInt32(Header) <= Highest)
      StoreLittleInt32(Header, Highest + 1);
  }
  if (!Out->Truncate(0) || !Out->WriteAt(0, Header, HeaderSize)) return GiveUp(CauseOf(*Out, true));
  // Whoever may read or write the table now may do so after: the old file's
  // mode, owner and group, the latter two unless the user agreed otherwise.
  if (!Out->TakeOwnerOf(*FFile) && !FOwnerChangeAgreed) return GiveUp(TTableError::OwnerNotKept);

  bool Failed = false;
  const int32_t Count = RecordCount(Failed);
  if (Failed) return GiveUp(CauseOf(*FFile, false));
  TTableError Error = TTableError::None;
  RunLongWork(Progress, Count,
              [&](std::atomic<int64_t>& Done) { Error = CopySlots(*Out, Change, Count, Done); });
  if (Error != TTableError::None) return GiveUp(Error);
  if (!Out->Sync()) return GiveUp(CauseOf(*Out, true));
  // A program that takes no lock (mv) may have put another table at the path
  // while the records were copied, and other copies saved into that one since:
  // the new table must not take its place. Checked at the last moment; the
  // rename itself cannot ask.
  if (!FFile->IsAt(FPath)) return GiveUp(TTableError::WrittenUnlocked);
  if (!FFiles.Rename(Temporary, Table))
    return GiveUp(TableErrorFromErrno(FFiles.LastErrno(), true));
  FFiles.SyncFolder(Table);

  // The engine carries on with the new table. The old file's lock is given
  // back first, so that a copy waiting on it finds the path replaced at once;
  // the handle, the last on a file with no name, is closed off the user's wait.
  FFile->Unlock();
  FCloser.Close(std::exchange(FFile, std::move(Out)));
  // The sort index follows the slots without a sort: the entry of a record
  // taken out goes, one put back comes in where its key belongs. The IDs
  // learned follow their records into their new slots.
  if (Change.Removal) {
    FLastRecordCount = Count - static_cast<int32_t>(Change.Removal->Slots.size());
    FIndex.RemoveSlots(Change.Removal->Slots, Count);
    for (const int32_t Slot : Change.Removal->Slots)
      if (Slot < FIds.KnownTo) --FIds.KnownTo;
  } else if (Change.Inserted) {
    FLastRecordCount = Count + 1;
    FIndex.InsertSlot(Change.InsertAt, Change.Inserted, Count);
    if (Change.InsertAt <= FIds.KnownTo) {
      ++FIds.KnownTo;
      NoteId(Change.Inserted);
    }
  } else {
    FLastRecordCount = Count - 1;
    FIndex.RemoveSlots({Change.Skip}, Count);
    if (Change.Skip >= 0 && Change.Skip < FIds.KnownTo) --FIds.KnownTo;
  }
  FFromFile = false;
  FSlotUnsure = false;
  return TTableError::None;
}

// Copies the Count slots of the table into To, shifted as Change says, a
// block at a time. A record put back is refused (IdTaken) when any copied
// record has its ID: the undo would give two records one number.
TTableError TTableEngine::CopySlots(TTableFile& To, const TRewrite& Change, int32_t Count,
                                    std::atomic<int64_t>& Done) {
  if (Change.Removal) return CopyKeptSlots(To, *Change.Removal, Count, Done);
  const int32_t Size = RecordSize();
  const int32_t PerBlock = std::max(1, kCopyBytes / Size);
  std::vector<uint8_t> Block(static_cast<size_t>(PerBlock) * static_cast<size_t>(Size));
  // Where source slot Slot goes in the new table.
  const auto Target = [&](int32_t Slot) {
    if (Change.Skip >= 0 && Slot > Change.Skip) return Slot - 1;
    if (Change.InsertAt >= 0 && Slot >= Change.InsertAt) return Slot + 1;
    return Slot;
  };
  if (Change.Inserted && !To.WriteAt(SlotOffset(Change.InsertAt, Size), Change.Inserted, Size))
    return CauseOf(To, true);
  for (int32_t First = 0; First < Count;) {
    // A block never spans the place, so that its slots move together.
    int32_t End = std::min(Count, First + PerBlock);
    if (Change.Skip >= First && Change.Skip < End)
      End = Change.Skip == First ? First + 1 : Change.Skip;
    if (Change.InsertAt > First && Change.InsertAt < End) End = Change.InsertAt;
    const int32_t Bytes = (End - First) * Size;
    const int32_t Got = FFile->ReadAt(SlotOffset(First, Size), Block.data(), Bytes);
    if (Got < 0) return CauseOf(*FFile, false);
    if (Got != Bytes)
      return TTableError::WrittenUnlocked;  // cut short by a program that does not lock
    if (Change.Inserted)
      for (int32_t i = 0; i < End - First; ++i)
        if (FCodec.SameRecord(Change.Inserted, Block.data() + static_cast<size_t>(i) * Size))
          return TTableError::IdTaken;
    if (First != Change.Skip && !To.WriteAt(SlotOffset(Target(First), Size), Block.data(), Bytes))
      return CauseOf(To, true);
    Done.fetch_add(End - First, std::memory_order_relaxed);
    First = End;
  }
  return TTableError::None;
}

TTableError TTableEngine::RemoveIdRange(int32_t FirstId, int32_t IdCount, const TRecordSink& Taken,
                                        TWorkProgress* Progress, int32_t& Removed, bool& Switched,
                                        std::vector<int32_t>* RemovedSlots,
                                        const TRecordPrints* Saved, std::vector<int32_t>* Changed) {
  Removed = 0;
  if (RemovedSlots) RemovedSlots->clear();
  if (Changed) Changed->clear();
  if (IdCount <= 0 || FCodec.IdOffset() < 0) return TTableError::RecordChanged;
  return UnderLock(Switched, [&](TSaveJournal&) {
    TIdRemoval Removal;
    Removal.FirstId = FirstId;
    Removal.IdCount = IdCount;
    Removal.Taken = &Taken;
    Removal.Saved = Saved;
    Removal.Changed = Changed;
    TRewrite Change;
    Change.Removal = &Removal;
    // Found only while the table is copied: a removal that finds none of its
    // records gives the new table up before the rename.
    const TTableError Error = RewriteTable(Change, Progress);
    if (Error == TTableError::None) {
      Removed = static_cast<int32_t>(Removal.Slots.size());
      if (RemovedSlots) *RemovedSlots = Removal.Slots;
    }
    return Error;
  });
}

// Copies the Count slots of the table into To but for the records of the
// range, which go to Taken instead; a block's kept records are moved together
// in the block and written in one piece. RecordChanged when none was found,
// so that the table is not replaced by a copy of itself.
TTableError TTableEngine::CopyKeptSlots(TTableFile& To, TIdRemoval& Removal, int32_t Count,
                                        std::atomic<int64_t>& Done) {
  const int32_t Size = RecordSize();
  const int32_t IdAt = FCodec.IdOffset();
  const auto Width = static_cast<size_t>(Size);
  const int32_t PerBlock = std::max(1, kCopyBytes / Size);
  std::vector<uint8_t> Block(static_cast<size_t>(PerBlock) * Width);
  int32_t Written = 0;
  for (int32_t First = 0; First < Count;) {
    const int32_t End = std::min(Count, First + PerBlock);
    const int32_t Bytes = (End - First) * Size;
    const int32_t Got = FFile->ReadAt(SlotOffset(First, Size), Block.data(), Bytes);
    if (Got < 0) return CauseOf(*FFile, false);
    if (Got != Bytes)
      return TTableError::WrittenUnlocked;  // cut short by a program that does not lock
    int32_t Kept = 0;
    for (int32_t i = 0; i < End - First; ++i) {
      uint8_t* Record = Block.data() + static_cast<size_t>(i) * Width;
      const int64_t Id = LoadLittleInt32(Record + IdAt);
      bool Take = Id >= Removal.FirstId && Id < int64_t{Removal.FirstId} + Removal.IdCount;
      // Read under the lock: no other copy changes the record between this
      // check and the rename.
      if (Take && Removal.Saved) {
        if (!Removal.Saved->Noted(static_cast<int32_t>(Id))) {
          Take = false;
        } else if (!Removal.Saved->Unchanged(FCodec, Record)) {
          Take = false;
          if (Removal.Changed) Removal.Changed->push_back(static_cast<int32_t>(Id));
        }
      }
      if (Take) {
        if (!(*Removal.Taken)(Record, 1)) return TTableError::IoError;
        Removal.Slots.push_back(First + i);
        continue;
      }
      if (Kept != i) std::memmove(Block.data() + static_cast<size_t>(Kept) * Width, Record, Width);
      ++Kept;
    }
    if (Kept > 0 && !To.WriteAt(SlotOffset(Written, Size), Block.data(), Kept * Size))
      return CauseOf(To, true);
    Written += Kept;
    Done.fetch_add(End - First, std::memory_order_relaxed);
    First = End;
  }
  return Removal.Slots.empty() ? TTableError::RecordChanged : TTableError::None;
}
