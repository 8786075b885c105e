#include "engine/TableEngine.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "engine/TRecordMatcher.h"
#include "engine/TableCheck.h"
#include "os/LittleEndian.h"

TTableEngine::TTableEngine(const TEngineOptions& Options)
    : FFiles(*Options.Files),
      FLockWait(Options.LockWait),
      FAwaitLock(Options.AwaitLock),
      FPartialSlotSettle(Options.PartialSlotSettle),
      FAskOwnerChange(Options.AskOwnerChange),
      FLearnIdsAheadFrom(Options.LearnIdsAheadFrom) {}

TTableEngine::~TTableEngine() {
  StopLearningIds();
}

// Takes File's lock, a wait that may last up to the lock wait.
bool TTableEngine::Lock(TTableFile& File) {
  if (!FAwaitLock) return File.Lock();
  return FAwaitLock([&File] { return File.Lock(); });
}

// Opens the file at Path and measures it: null, with Error set, when it
// cannot be opened or measured, or is no table of Codec's records (the
// reason then in FNotATable). Without a Codec the shape is not known yet,
// and the caller checks the file once it is (IsTable).
std::unique_ptr<TTableFile> TTableEngine::OpenFile(const std::string& Path, int64_t& Size,
                                                   TTableError& Error, const TFieldCodec* Codec) {
  FNotATable.clear();
  std::unique_ptr<TTableFile> File = FFiles.OpenOrCreate(Path);
  if (!File) {
    // Opening asks to write: a refusal means the file takes no writes.
    Error = TableErrorFromErrno(FFiles.LastErrno(), true);
    return nullptr;
  }
  File->LimitLockWait(FLockWait);
  Size = File->Size();
  Error = Size < 0 ? CauseOf(*File, false) : TTableError::None;
  if (Error == TTableError::None && Codec && !IsTable(*File, Size, *Codec))
    Error = TTableError::NotATable;
  if (Error != TTableError::None) return nullptr;
  return File;
}

TTableError TTableEngine::Open(const std::string& Path,
                               const std::function<TFieldCodec()>& AskShape) {
  StopLearningIds();
  FFile.reset();
  FPath = Path;
  int64_t Size = 0;
  TTableError Error = TTableError::None;
  std::unique_ptr<TTableFile> File = OpenFile(Path, Size, Error, nullptr);
  if (!File) return Error;

  TFieldCodec Codec = AskShape();
  if (!Codec.ShapeFits()) return TTableError::NotATable;
  if (!IsTable(*File, Size, Codec)) return TTableError::NotATable;
  // Zeroed: nothing unread is ever written or compared.
  const auto RecordSize = static_cast<size_t>(Codec.RecordSize());
  FOriginal = std::make_unique<uint8_t[]>(RecordSize);
  FOnDisk = std::make_unique<uint8_t[]>(RecordSize);
  if (Size == 0 && (Error = GiveHeader(*File)) != TTableError::None) return Error;
  // What a save cut short by a power cut left is finished or taken back
  // before anything is read. A lock held elsewhere leaves that to the
  // holder, which recovers before its own save; a file that takes no writes
  // can still be read.
  FUnfitSave = false;
  if (Lock(*File)) {
    FUnfitSave =
        TSaveJournal(*File, Codec.RecordSize(), TSaveJournal::kPartialSlotSettle, Codec.IdOffset())
            .Recover() == TSaveJournal::TRecovery::kUnfit;
    File->Unlock();
  }
  FCodec = std::move(Codec);
  FFile = std::move(File);
  FLastRecordCount = 0;
  FFromFile = false;
  FSlotUnsure = false;
  ForgetIds();
  StartLearningIds();
  return TTableError::None;
}

// Nothing is written into a file that is no table, nor read from it as
// records.
bool TTableEngine::IsTable(TTableFile& File, int64_t Size, const TFieldCodec& Codec) {
  FNotATable = WhyNotATable(File, Size, Codec);
  return FNotATable.empty();
}

// A new table: a zero header, Counter 0. Another copy of the program may be
// creating the same file, so the size is checked again under the lock.
TTableError TTableEngine::GiveHeader(TTableFile& File) {
  const uint8_t Header[HeaderSize] = {};
  if (!Lock(File)) return CauseOf(File, false);
  const int64_t Size = File.Size();
  TTableError Error = TTableError::None;
  if (Size < 0)
    Error = CauseOf(File, false);
  else if (Size == 0 && !(File.WriteAt(0, Header, HeaderSize) && File.Sync()))
    Error = CauseOf(File, true);
  File.Unlock();
  return Error;
}

TKeySource TTableEngine::KeySourceOf(int32_t FieldNo) const {
  if (!FCodec.ValidFieldNo(FieldNo)) return {};
  return TKeySource(FCodec.Field(FieldNo).Kind, FCodec.FieldOffset(FieldNo), RecordSize());
}

TIndexSource TTableEngine::IndexSource(int32_t FieldNo,
                                       std::function<int32_t()> RecordCount) const {
  return TIndexSource{FFile.get(), std::move(RecordCount), RecordSize(), KeySourceOf(FieldNo)};
}

int32_t TTableEngine::RecordCount(bool& Failed) {
  Failed = false;
  if (!FFile || FBulkAppending) return FLastRecordCount;
  // Another copy's import counts once it is whole: until then (and after a
  // crash cut it short, until a save takes it back) its slots are not shown.
  const int64_t Size =
      TSaveJournal(*FFile, RecordSize(), FPartialSlotSettle, FCodec.IdOffset()).FinishedLength();
  if (Size < 0) {
    Failed = true;
    return FLastRecordCount;
  }
  FLastRecordCount = SlotCount(Size, RecordSize());
  return FLastRecordCount;
}

int32_t TTableEngine::ReadSlot(int32_t Slot, uint8_t* Buffer) {
  const int32_t Size = RecordSize();
  const int64_t Offset = SlotOffset(Slot, Size);
  if (!FFile || Slot < 0 || Offset + Size > kMaxFileSize) return 0;
  return FFile->ReadAt(Offset, Buffer, Size);
}

void TTableEngine::RecordRead(const uint8_t* Record, int32_t Got) {
  if (Got > 0) std::memcpy(FOriginal.get(), Record, static_cast<size_t>(Got));
  FFromFile = Got > 0;
  FSlotUnsure = false;
}

TTableError TTableEngine::Save(uint8_t* Record, bool New, int32_t Slot, int32_t& Moved,
                               bool& Switched) {
  Moved = -1;
  // A new record waits, outside the lock, for the IDs being read ahead.
  if (New || !FFromFile) AwaitLearnedIds();
  return UnderLock(Switched, [&](TSaveJournal& Journal) {
    // A record that was not read from the file is a new one, also when it
    // was typed into an empty table without Append.
    return New || !FFromFile ? SaveNewRecord(Journal, Record, Moved)
                             : SaveEdit(Journal, Record, Slot, Moved);
  });
}

// Every change of the table runs here: under the lock on the file at the
// path, after the save journal finished or took back what a power cut left;
// when that cannot be done, no change may go on. A new record of this copy's
// whose save failed is left out rather than finished: its save was reported
// failed, and is tried again as the user decides.
TTableError TTableEngine::UnderLock(bool& Switched,
                                    const std::function<TTableError(TSaveJournal&)>& Work) {
  Switched = false;
  if (!FFile) return TTableError::IoError;
  // No change to a file that cannot even be measured.
  if (FFile->Size() < 0) return CauseOf(*FFile, false);
  if (const TTableError Error = LockTable(Switched); Error != TTableError::None) return Error;
  TTableFile* Locked = FFile.get();
  TSaveJournal Journal(*FFile, RecordSize(), FPartialSlotSettle, FCodec.IdOffset());
  const TSaveJournal::TRecovery Recovery = Journal.Recover(std::exchange(FAppendFailed, false));
  FUnfitSave = Recovery == TSaveJournal::TRecovery::kUnfit;
  // An entry finished, taken off or cleared here was left by a copy that
  // died, or came in with a copy another program took of the table without
  // the lock: the records at or above Counter may not be the ones this copy
  // knew, and are read again before the next number is given out.
  if (Recovery == TSaveJournal::TRecovery::kRedone ||
      Recovery == TSaveJournal::TRecovery::kRolledBack ||
      Recovery == TSaveJournal::TRecovery::kDropped) {
    StopLearningIds();
    ForgetIds();
  }
  TTableError Error = TTableError::None;
  if (Recovery == TSaveJournal::TRecovery::kFailed)
    Error = CauseOf(*FFile, true);
  else if (FUnfitSave)
    Error = TTableError::UnfinishedSave;
  else if (Recovery == TSaveJournal::TRecovery::kCutShort)
    Error = TTableError::WrittenUnlocked;
  else
    Error = Work(Journal);
  // A rewrite hands back the old file's lock itself when it swaps files.
  if (FFile.get() == Locked) FFile->Unlock();
  return Error;
}

// Takes the lock on the file at the table's path. The path is checked under
// the lock, so that the check and the write that follows see the same file
// for any program that locks the table as this one does; a rename by one that
// does not lock can still land in the moment between the two.
// The path is checked again after a switch, too: another copy may have
// replaced the table once more between the switch's open and its lock (a
// delete does), and a save into the file it replaced would be lost. Copies
// that delete and undo back to back replace the table many times over: the
// turns go on for as long as the lock wait, as a held lock would, and a
// table still being replaced then counts as one whose lock is held.
TTableError TTableEngine::LockTable(bool& Switched) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point Until = Clock::now() + FLockWait;
  for (bool First = true;; First = false) {
    // The first wait is the whole lock wait; each one after a switch, what
    // is left of it.
    const auto Left = std::chrono::duration_cast<std::chrono::milliseconds>(Until - Clock::now());
    if (!First) FFile->LimitLockWait(std::max(Left, std::chrono::milliseconds(0)));
    const bool Locked = Lock(*FFile);
    FFile->LimitLockWait(FLockWait);
    if (!Locked) return CauseOf(*FFile, false);
    if (FFile->IsAt(FPath)) return TTableError::None;
    FFile->Unlock();
    if (const TTableError Error = SwitchTable(); Error != TTableError::None) return Error;
    Switched = true;
    if (Clock::now() >= Until) return TTableError::LockHeld;
  }
}

TFilterOutcome TTableEngine::ApplyFilter(const TSearchOrder& Order, std::string_view Text,
                                         TStepProgress* Progress) {
  if (!FFile) return TFilterOutcome::ReadFailed;
  if (!FFilterSearch) FFilterSearch = std::make_unique<TRecordSearch>(SearchLayoutOf(FCodec));
  return FFilter.Apply(*FFilterSearch, *FFile, Order, Text, Progress);
}

TFilterOutcome TTableEngine::RefreshFilter(const TSearchOrder& Order, const TSlotSet& Kept,
                                           TStepProgress* Progress) {
  if (!FFile) return TFilterOutcome::ReadFailed;
  if (!FFilterSearch) FFilterSearch = std::make_unique<TRecordSearch>(SearchLayoutOf(FCodec));
  return FFilter.Refresh(*FFilterSearch, *FFile, Order, Kept, Progress);
}

bool TTableEngine::FilterMatches(const uint8_t* Record) const {
  if (!FFilter.Active()) return false;
  // The matcher reads a little past the record's end.
  std::vector<uint8_t> Padded(static_cast<size_t>(RecordSize() + kRecordPadding), 0);
  std::memcpy(Padded.data(), Record, static_cast<size_t>(RecordSize()));
  return TRecordMatcher(SearchLayoutOf(FCodec), FFilter.Text()).Matches(Padded.data());
}

// The path now names another file, or none: the user's table is whatever the
// path names, so the engine carries on with that file, creating it with a
// zero header as at start-up when it is gone. A file there that is no table
// is left alone, and the save fails.
TTableError TTableEngine::SwitchTable() {
  int64_t Size = 0;
  TTableError Error = TTableError::None;
  std::unique_ptr<TTableFile> File = OpenFile(FPath, Size, Error, &FCodec);
  if (!File) return Error;
  if (Size == 0 && (Error = GiveHeader(*File)) != TTableError::None) return Error;
  StopLearningIds();
  // The old handle may be the last on a large table another program deleted
  // or replaced; its lock was given back before the switch.
  FCloser.Close(std::exchange(FFile, std::move(File)));
  FLastRecordCount = 0;
  FIndex.Invalidate();
  FSlotUnsure = true;
  ForgetIds();
  return TTableError::None;
}

// An edit of a record read from the file. The record is read again under the
// lock, and only the fields this copy changed since its own read are written
// over it: another copy's saved change of another field, and the bytes that
// belong to no field, stay as the disk has them. With one copy, the disk
// holds what was read, and the bytes written are the buffer's.
// The slot must still hold the record's ID: another program may have copied
// another table over the file, or cut it and let another copy append, and
// the edit must not land on whatever record sits there now. The record is
// then looked for by its ID (a rare read of the whole file) and saved where
// it is; a record that is gone is the user's to decide on (RecordGone).
TTableError TTableEngine::SaveEdit(TSaveJournal& Journal, uint8_t* Record, int32_t Slot,
                                   int32_t& Moved) {
  const int32_t Size = RecordSize();
  // Kept aside, too, so that a write that fails half way can be undone.
  int32_t Got = ReadSlot(Slot, FOnDisk.get());
  if (Got < 0) return CauseOf(*FFile, false);
  if (Got != Size || !FCodec.SameRecord(FOriginal.get(), FOnDisk.get())) {
    // A shape without an ID cannot be looked for: its slot is taken on trust
    // unless the engine moved to another file since the read.
    if (FCodec.IdOffset() < 0) {
      if (FSlotUnsure) return SaveNewRecord(Journal, Record, Moved);
      if (Got != Size) return TTableError::WrittenUnlocked;
    } else {
      TTableError Error = TTableError::None;
      const int32_t Found = FindRecordOnceStill(FOriginal.get(), Error);
      if (Error != TTableError::None) return Error;
      if (Found < 0) return TTableError::RecordGone;
      Got = ReadSlot(Found, FOnDisk.get());
      if (Got < 0) return CauseOf(*FFile, false);
      if (Got != Size) return TTableError::WrittenUnlocked;
      Slot = Found;
      Moved = Found;
    }
  }
  std::vector<uint8_t> Merged(static_cast<size_t>(Size));
  FCodec.Merge(FOriginal.get(), Record, FOnDisk.get(), Merged.data());
  if (const TTableError Error = CheckIdFree(FOnDisk.get(), Merged.data(), Slot);
      Error != TTableError::None) {
    Moved = -1;
    return Error;
  }
  if (!Journal.WriteRecord(Slot, FOnDisk.get(), Merged.data())) {
    Moved = -1;
    return CauseOf(*FFile, true);
  }
  std::memcpy(Record, Merged.data(), Merged.size());
  std::memcpy(FOriginal.get(), Merged.data(), Merged.size());
  NoteId(Merged.data());
  FSlotUnsure = false;
  return TTableError::None;
}

// Looked for under the lock, over the whole table, only when the edit changes
// the ID: no other copy can give the number to a record meanwhile.
TTableError TTableEngine::CheckIdFree(const uint8_t* OnDisk, const uint8_t* Wanted, int32_t Slot) {
  FIdHolder = -1;
  const int32_t IdAt = FCodec.IdOffset();
  if (IdAt < 0) return TTableError::None;
  const int32_t Id = LoadLittleInt32(Wanted + IdAt);
  if (Id == LoadLittleInt32(OnDisk + IdAt)) return TTableError::None;
  const int64_t FileSize = FFile->Size();
  if (FileSize < 0) return CauseOf(*FFile, false);
  const TTableError Error =
      ForEachSlot(0, SlotCount(FileSize, RecordSize()), [&](int32_t At, const uint8_t* Record) {
        if (At == Slot || LoadLittleInt32(Record + IdAt) != Id) return true;
        FIdHolder = At;
        return false;
      });
  if (Error != TTableError::None) return Error;
  return FIdHolder >= 0 ? TTableError::IdHeld : TTableError::None;
}

// A new record goes into the slot after the last one the file holds at the
// moment of its write (the journal measures the end again right before it)
// and takes the next ID, with Counter + 1 in the header: another copy of the
// program appending at the same time takes neither the same number nor the
// same slot, and a power cut leaves the record whole with its Counter, or
// neither.
// A program that writes the file in place without the lock (cp) may be
// part way through it: the number is then chosen anew from what the file
// holds once it stops growing, a few times at most.
TTableError TTableEngine::SaveNewRecord(TSaveJournal& Journal, uint8_t* Record, int32_t& Moved) {
  const int32_t Size = RecordSize();
  int32_t Slot = -1;
  int32_t Id = 0;
  // The record as written, with its number: the caller's buffer takes it
  // only once it is saved, and a save that fails leaves what was typed.
  std::vector<uint8_t> Image(Record, Record + Size);
  for (int Try = 0;; ++Try) {
    // Measured here, under the lock: a count remembered from before (as
    // RecordCount gives when it cannot measure) may be short of what another
    // copy has appended since.
    const int64_t FileSize = FFile->Size();
    if (FileSize < 0) return CauseOf(*FFile, false);
    const int32_t Slots = SlotCount(FileSize, Size);
    if (SlotOffset(Slots, Size) + Size >= kMaxFileSize) return TTableError::TableFull;

    uint8_t Header[4];
    const int32_t Got = FFile->ReadAt(0, Header, 4);
    if (Got < 0) return CauseOf(*FFile, false);
    if (Got != 4) return TTableError::WrittenUnlocked;  // cut below its header
    if (const TTableError Error = NextIds(LoadLittleInt32(Header), Slots, 1, Id);
        Error != TTableError::None)
      return Error;
    FCodec.StampCounter(Image.data(), Id);

    auto Overtaken = TSaveJournal::TOvertaken::kNo;
    if (Journal.AppendRecord(Image.data(), Id, Slot, FileSize, &Overtaken)) break;
    if (Overtaken == TSaveJournal::TOvertaken::kGrew && Try < 2) continue;
    FAppendFailed = true;
    // The end the journal measured again may lie past the largest file.
    const int64_t Now = FFile->Size();
    if (Now >= 0 && SlotOffset(SlotCount(Now, Size), Size) + Size >= kMaxFileSize)
      return TTableError::TableFull;
    // A program writing the file without the lock is said to be one, rather
    // than taken for a broken file.
    return Overtaken == TSaveJournal::TOvertaken::kNo ? CauseOf(*FFile, true)
                                                      : TTableError::WrittenUnlocked;
  }
  Moved = Slot;
  // The file now ends with this slot, as measured under the lock: a move
  // that cannot measure the file falls back on this count, and must still
  // reach the record just saved.
  FLastRecordCount = Slot + 1;
  IdsTaken(Id, 1, Slot);
  // From now on the buffer is that record, and a later save an edit of it.
  std::memcpy(Record, Image.data(), Image.size());
  std::memcpy(FOriginal.get(), Image.data(), Image.size());
  FFromFile = true;
  FSlotUnsure = false;
  return TTableError::None;
}
