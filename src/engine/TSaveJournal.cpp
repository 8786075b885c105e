#include "engine/TSaveJournal.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <thread>
#include <vector>

#include "engine/SlotScan.h"
#include "engine/TableFormat.h"
#include "os/LittleEndian.h"

// The entry, at header offset 512 (offsets below are from there):
//   0  4  magic, "NFJ1" read as a little-endian number
//   4  1  kind: 1 edit, 2 new record, 3 bulk append
//   5  3  zero
//   8  4  record size, so that a form of another shape never applies it
//  12  4  slot (edit, new record)
//  16  4  Counter: after the save (new record), before it (bulk append)
//  20  8  the file's length before a bulk append
//  28  8  checksum (64-bit FNV-1a) of bytes 0..27 and of the image
//  36     the record's new bytes (edit, new record)
// A cleared entry is all zeros, as in a new table.
namespace {

constexpr uint32_t kMagic = 0x314A464E;
constexpr int32_t kChecksumAt = 28;

uint64_t Checksum(const uint8_t* Head, const uint8_t* Image, int32_t ImageSize) {
  uint64_t Hash = 0xcbf29ce484222325ull;
  auto Mix = [&Hash](const uint8_t* Bytes, int32_t Count) {
    for (int32_t i = 0; i < Count; ++i) Hash = (Hash ^ Bytes[i]) * 0x100000001b3ull;
  };
  Mix(Head, kChecksumAt);
  Mix(Image, ImageSize);
  return Hash;
}

void StoreLittle64(uint8_t* Bytes, uint64_t Value) {
  for (int i = 0; i < 8; ++i) Bytes[i] = static_cast<uint8_t>(Value >> (8 * i));
}

}  // namespace

TSaveJournal::TSaveJournal(TTableFile& File, int32_t RecordSize,
                           std::chrono::milliseconds PartialSlotSettle, int32_t IdOffset)
    : FFile(File),
      FRecordSize(RecordSize),
      FPartialSlotSettle(PartialSlotSettle),
      FIdOffset(IdOffset >= 0 && IdOffset + 4 <= RecordSize ? IdOffset : -1) {}

// The entry is written and flushed before anything it protects is touched.
// It lies in one sector, so a cut leaves it whole or as it was; the checksum
// also keeps reserved bytes that another tool filled from passing for one.
bool TSaveJournal::PutEntry(const TEntry& Entry) {
  uint8_t Raw[kEntrySize] = {};
  StoreLittle32(Raw, kMagic);
  Raw[4] = Entry.Kind;
  StoreLittleInt32(Raw + 8, FRecordSize);
  StoreLittleInt32(Raw + 12, Entry.Slot);
  StoreLittleInt32(Raw + 16, Entry.Counter);
  StoreLittle64(Raw + 20, static_cast<uint64_t>(Entry.Start));
  const int32_t ImageSize = Entry.Image ? FRecordSize : 0;
  if (Entry.Image) std::memcpy(Raw + kEntryHead, Entry.Image, static_cast<size_t>(ImageSize));
  StoreLittle64(Raw + kChecksumAt, Checksum(Raw, Raw + kEntryHead, ImageSize));
  return FFile.WriteAt(kEntryOffset, Raw, kEntrySize) && FFile.Sync();
}

bool TSaveJournal::ClearEntry() {
  static const uint8_t Zeros[kEntrySize] = {};
  return FFile.WriteAt(kEntryOffset, Zeros, kEntrySize);
}

// After a save that failed before it touched anything the entry protects:
// the entry goes, flushed, so that a cut cannot finish a save reported failed.
void TSaveJournal::DropEntry() {
  if (ClearEntry()) FFile.Sync();
}

bool TSaveJournal::ReadCounter(int32_t& Counter) {
  uint8_t Bytes[4];
  if (FFile.ReadAt(0, Bytes, 4) != 4) return false;
  Counter = LoadLittleInt32(Bytes);
  return true;
}

// Only bytes 0..3: the rest of the header's first sector is never rewritten,
// and the entry's sector is left to the entry.
bool TSaveJournal::WriteCounter(int32_t Counter) {
  uint8_t Bytes[4];
  StoreLittleInt32(Bytes, Counter);
  return FFile.WriteAt(0, Bytes, 4);
}

bool TSaveJournal::ParseEntry(const uint8_t* Raw, int32_t RecordSize, TEntry& Entry) {
  if (LoadLittle32(Raw) != kMagic) return false;
  Entry = TEntry{static_cast<TKind>(Raw[4])};
  Entry.Slot = LoadLittleInt32(Raw + 12);
  Entry.Counter = LoadLittleInt32(Raw + 16);
  Entry.Start = static_cast<int64_t>(LoadLittle64(Raw + 20));
  const bool HasImage = Entry.Kind == kEdit || Entry.Kind == kNewRecord;
  if ((!HasImage && Entry.Kind != kBulkAppend) || LoadLittleInt32(Raw + 8) != RecordSize ||
      (HasImage && (RecordSize > kMaxProtectedRecord || Entry.Slot < 0)) ||
      (!HasImage && Entry.Start < kHeaderSize))
    return false;
  if (HasImage) Entry.Image = Raw + kEntryHead;
  return LoadLittle64(Raw + kChecksumAt) ==
         Checksum(Raw, Raw + kEntryHead, HasImage ? RecordSize : 0);
}

bool TSaveJournal::HoldsEntry(const uint8_t* Header, int32_t RecordSize) {
  TEntry Entry{};
  return ParseEntry(Header + kEntryOffset, RecordSize, Entry);
}

TSaveJournal::TRecovery TSaveJournal::Recover(bool DropNewRecord) {
  uint8_t Raw[kEntrySize];
  const int32_t Got = FFile.ReadAt(kEntryOffset, Raw, kEntrySize);
  // A read that comes up short in a file a header long failed; a shorter
  // file has no entry.
  if (Got < 0) return TRecovery::kFailed;
  if (Got < kEntrySize) {
    const int64_t Size = FFile.Size();
    return Size >= 0 && Size < kHeaderSize ? TRecovery::kCutShort : TRecovery::kFailed;
  }
  TEntry Entry{};
  if (!ParseEntry(Raw, FRecordSize, Entry)) return TRecovery::kNone;
  const bool HasImage = Entry.Image != nullptr;

  if (DropNewRecord && Entry.Kind == kNewRecord)
    return ClearEntry() && FFile.Sync() ? TRecovery::kDropped : TRecovery::kFailed;
  const int64_t Size = FFile.Size();
  if (Size < 0) return TRecovery::kFailed;
  // The checksum tells an entry from stray bytes, not this table's entry
  // from one that came with a foreign or crafted file: applied there, it
  // would write a record over another or cut the table.
  bool Failed = false;
  if (!Fits(Entry, Size, Failed)) return Failed ? TRecovery::kFailed : TRecovery::kUnfit;
  bool Dropped = false;
  const bool Done = HasImage ? RedoRecord(Entry, Size, Dropped) : RollBack(Entry, Size);
  // What was redone or taken back is on the disk before the entry goes, so
  // that a cut during recovery finds the entry and recovers again.
  if (!Done || !FFile.Sync() || !ClearEntry() || !FFile.Sync()) return TRecovery::kFailed;
  if (Dropped) return TRecovery::kDropped;
  return HasImage ? TRecovery::kRedone : TRecovery::kRolledBack;
}

int32_t TSaveJournal::IdOf(const uint8_t* Record) const {
  return LoadLittleInt32(Record + FIdOffset);
}

bool TSaveJournal::Fits(const TEntry& Entry, int64_t Size, bool& Failed) {
  Failed = false;
  std::vector<uint8_t> OnDisk(static_cast<size_t>(FRecordSize));
  const auto ReadRecord = [&](int64_t Offset) {
    if (FFile.ReadAt(Offset, OnDisk.data(), FRecordSize) == FRecordSize) return true;
    Failed = true;
    return false;
  };
  const bool HasId = FIdOffset >= 0;
  if (Entry.Kind == kEdit) {
    const int64_t Offset = SlotOffset(Entry.Slot);
    // A slot cut away by another program is no misfit: the entry is dropped.
    if (Offset + FRecordSize > Size || !HasId) return true;
    // An edit never changes the ID, so a write torn anywhere leaves it.
    return ReadRecord(Offset) && IdOf(OnDisk.data()) == IdOf(Entry.Image);
  }
  if (Entry.Kind == kNewRecord) {
    if (HasId && Entry.Counter != static_cast<int64_t>(IdOf(Entry.Image)) + 1) return false;
    const int64_t Offset = SlotOffset(Entry.Slot);
    const int64_t End = Offset + FRecordSize;
    // The slot past the last whole one, or the last (the record's own write,
    // whole or torn, over what may have been a partial slot); or one that a
    // whole slot follows, in a copy a program that reads without the lock
    // (cp) took of the table, entry and all: when the slot holds the record
    // with the entry's ID, the save was done and others appended after it;
    // when Counter has not passed the entry's ID, the save never got past
    // its entry (recovery then keeps Counter past the record if the file
    // holds it further on, or else only takes the entry away).
    if (End > Size || Size - End < FRecordSize) return true;
    if (HasId && ReadRecord(Offset) && IdOf(OnDisk.data()) == IdOf(Entry.Image)) return true;
    if (Failed) return false;
    int32_t Counter = 0;
    if (!ReadCounter(Counter)) {
      Failed = true;
      return false;
    }
    return HasId && Counter <= IdOf(Entry.Image);
  }
  // A bulk append.
  if ((Entry.Start - kHeaderSize) % FRecordSize != 0) return false;
  int32_t Counter = 0;
  if (!ReadCounter(Counter)) {
    Failed = true;
    return false;
  }
  if (Counter < Entry.Counter) return false;
  if (!HasId) return true;
  for (int64_t Offset = Entry.Start; Offset + FRecordSize <= Size; Offset += FRecordSize) {
    if (!ReadRecord(Offset)) return false;
    const uint8_t* Id = OnDisk.data() + FIdOffset;
    const bool Torn = std::all_of(Id, Id + 4, [](uint8_t B) { return B == 0; });
    if (!Torn && IdOf(OnDisk.data()) < Entry.Counter) return false;
  }
  return true;
}

bool TSaveJournal::HoldsId(int32_t Id, int64_t Size, bool& Failed) {
  bool Found = false;
  const TSlotScan Scan = ForEachSlotOf(FFile, FRecordSize, 0, SlotCount(Size, FRecordSize),
                                       [&](int32_t, const uint8_t* Record) {
                                         Found = IdOf(Record) == Id;
                                         return !Found;
                                       });
  Failed = Scan != TSlotScan::kDone;
  return Found && !Failed;
}

// A record whose slot is no longer in the file was cut away by another
// program after the save: putting it back would leave a gap, or write it into
// whatever now follows. A new record's slot may lie at the end, or hold the
// partial slot its own torn write left, which is cut back first.
bool TSaveJournal::RedoRecord(const TEntry& Entry, int64_t Size, bool& Dropped) {
  const int64_t Offset = SlotOffset(Entry.Slot);
  const int64_t End = Offset + FRecordSize;
  if (End > Size && (Entry.Kind == kEdit || Offset > Size)) {
    Dropped = true;
    return true;
  }
  const auto CounterPastIt = [&] {
    int32_t Counter = 0;
    if (!ReadCounter(Counter)) return false;
    return Counter >= Entry.Counter || WriteCounter(Entry.Counter);
  };
  // A new record that whole slots follow was saved before them (see Fits),
  // and may have been edited since: it stays as the file has it, and Counter
  // passes it wherever it stands (a save that found the file grown wrote it
  // further on). A record no slot holds was never saved: nothing is written.
  if (Entry.Kind == kNewRecord && Size - End >= FRecordSize) {
    bool Failed = false;
    if (FIdOffset < 0 || HoldsId(IdOf(Entry.Image), Size, Failed)) return CounterPastIt();
    if (Failed) return false;
    Dropped = true;
    return true;
  }
  if (End <= Size) {
    std::vector<uint8_t> OnDisk(static_cast<size_t>(FRecordSize));
    if (FFile.ReadAt(Offset, OnDisk.data(), FRecordSize) != FRecordSize) return false;
    if (std::memcmp(OnDisk.data(), Entry.Image, OnDisk.size()) != 0 &&
        !FFile.WriteAt(Offset, Entry.Image, FRecordSize))
      return false;
  } else {
    if (Size > Offset && !FFile.Truncate(Offset)) return false;
    if (!FFile.WriteAt(Offset, Entry.Image, FRecordSize)) return false;
  }
  return Entry.Kind != kNewRecord || CounterPastIt();
}

// A bulk append that did not finish is taken off whole. Counter stays where
// it is when it moved on (numbers handed out cost nothing), but is never left
// below where the append found it.
bool TSaveJournal::RollBack(const TEntry& Entry, int64_t Size) {
  if (Size > Entry.Start && !FFile.Truncate(Entry.Start)) return false;
  int32_t Counter = 0;
  if (!ReadCounter(Counter)) return false;
  return Counter >= Entry.Counter || WriteCounter(Entry.Counter);
}

// Whether every byte that differs between Before and Image lies in one
// sector of the file: the disk writes a sector whole, so such a write leaves
// the record old or new after a cut, and needs no entry.
bool TSaveJournal::ChangesOneSector(int64_t Offset, const uint8_t* Before, const uint8_t* Image) {
  int32_t First = 0;
  int32_t Last = FRecordSize - 1;
  while (First < FRecordSize && Before[First] == Image[First]) ++First;
  while (Last > First && Before[Last] == Image[Last]) --Last;
  return First == FRecordSize || (Offset + First) / kSectorSize == (Offset + Last) / kSectorSize;
}

bool TSaveJournal::WriteRecord(int32_t Slot, const uint8_t* Before, const uint8_t* Image) {
  const int64_t Offset = SlotOffset(Slot);
  // Most edits change one field, which mostly lies in one sector: those keep
  // the single flush of a plain write.
  const bool Journaled = Protected() && !ChangesOneSector(Offset, Before, Image);
  if (Journaled && !PutEntry({kEdit, Slot, 0, 0, Image})) {
    DropEntry();
    return false;
  }
  if (!FFile.WriteAt(Offset, Image, FRecordSize) || !FFile.Sync()) {
    // The old bytes go back and are flushed before the entry is cleared:
    // until then a cut finishes the save instead, which is whole as well.
    // When they cannot be put back, the entry stays, and the next recovery
    // writes the new bytes over whatever part of them got through.
    if (FFile.WriteAt(Offset, Before, FRecordSize) && FFile.Sync() && Journaled) DropEntry();
    return false;
  }
  // Not flushed: the next save writes its own entry over this one first, and
  // an entry that survives a cut finds its record on the disk already.
  if (Journaled) ClearEntry();
  return true;
}

bool TSaveJournal::AppendRecord(const uint8_t* Image, int32_t Counter, int32_t& Slot,
                                int64_t NumberedAt, TOvertaken* Overtaken) {
  if (Overtaken) *Overtaken = TOvertaken::kNo;
  // The next number must exist: a wrapped Counter would hand out IDs again.
  if (Counter == INT32_MAX) return false;
  for (int Tries = 0; Tries < 3; ++Tries) {
    bool Gap = false;
    TOvertaken Met = TOvertaken::kNo;
    if (AppendOnce(Image, Counter, Slot, NumberedAt, Met, Gap)) return true;
    if (Overtaken) *Overtaken = Gap ? TOvertaken::kCut : Met;
    if (!Gap) return false;
  }
  return false;  // the file keeps being cut under the lock
}

bool TSaveJournal::AppendOnce(const uint8_t* Image, int32_t Counter, int32_t& Slot,
                              int64_t NumberedAt, TOvertaken& Overtaken, bool& Gap) {
  // The slot follows from the length measured now, under the lock, and again
  // after the entry's flush, right before the write: a program that cut the
  // file meanwhile would otherwise leave a gap of zeroed records before it.
  // A length that ends inside a slot is measured again only after a pause:
  // that partial slot is either what a crash or another tool left, which the
  // record goes over, or the front of a record that a program writing the
  // file in place without the lock (cp) is writing right now; the record must
  // not go over that one, nor be written over by the rest of it.
  int32_t Planned = -1;
  int64_t PlannedSize = -1;
  // Once an entry is on the disk, a save given up must take it off, or the
  // next recovery would finish a save reported failed.
  const auto GiveUp = [&] {
    if (Planned >= 0 && Protected()) DropEntry();
    return false;
  };
  for (int Tries = 0;; ++Tries) {
    const int64_t Size = FFile.Size();
    if (Size < 0) return GiveUp();
    // Cut below a header, or longer than when the number was chosen: a
    // program that takes no lock is writing the file.
    if (Size < kHeaderSize || (NumberedAt >= 0 && Size > NumberedAt)) {
      Overtaken = Size < kHeaderSize ? TOvertaken::kCut : TOvertaken::kGrew;
      return GiveUp();
    }
    const int64_t Whole = (Size - kHeaderSize) / FRecordSize;
    if (kHeaderSize + (Whole + 1) * FRecordSize >= kMaxFileSize) return GiveUp();
    Slot = static_cast<int32_t>(Whole);
    if (Size == PlannedSize) break;
    if (Tries == 3) {  // the file keeps changing under the lock
      Overtaken = TOvertaken::kCut;
      return GiveUp();
    }
    Planned = Slot;
    PlannedSize = Size;
    if (Protected()) {
      if (!PutEntry({kNewRecord, Slot, Counter + 1, 0, Image})) {
        DropEntry();
        return false;
      }
    } else if (Tries == 0) {
      // Without an entry, Counter reaches the disk before the record, so that
      // a cut between the two costs a number, never a duplicate.
      if (!WriteCounter(Counter + 1) || !FFile.Sync()) {
        UndoAppend(Slot, Counter);
        return false;
      }
    }
    if ((Size - kHeaderSize) % FRecordSize != 0 && FPartialSlotSettle.count() > 0)
      std::this_thread::sleep_for(FPartialSlotSettle);
  }
  const int64_t Offset = SlotOffset(Slot);
  // The last record before the new one, as it stands right before the write:
  // a program that cuts the file in the moment between the measure and the
  // write leaves it zeroed afterwards, the start of a gap.
  std::vector<uint8_t> Before(Slot > 0 ? static_cast<size_t>(FRecordSize) : 0);
  if (Slot > 0 && FFile.ReadAt(Offset - FRecordSize, Before.data(), FRecordSize) != FRecordSize) {
    Before.clear();
    // Cut since the measure, before that record: the write would land past
    // the end, behind a gap no check would see.
    if (const int64_t Now = FFile.Size(); Now >= 0 && Now < Offset) {
      Overtaken = TOvertaken::kCut;
      return GiveUp();
    }
  }
  if (!(Protected() ? WriteCounter(Counter + 1) : true) ||
      !FFile.WriteAt(Offset, Image, FRecordSize) || !FFile.Sync()) {
    UndoAppend(Slot, Counter);
    return false;
  }
  if (const int64_t After = FFile.Size(); After < Offset + FRecordSize) {
    // Cut right after the write (or not measured): whether what is being
    // written over it holds the record cannot be known, so the save fails.
    if (After >= 0) Overtaken = TOvertaken::kCut;
    UndoAppend(Slot, Counter);
    return false;
  }
  if (!Before.empty()) {
    std::vector<uint8_t> After(Before.size());
    const bool Zeroed =
        FFile.ReadAt(Offset - FRecordSize, After.data(), FRecordSize) == FRecordSize &&
        After != Before &&
        std::all_of(After.begin(), After.end(), [](uint8_t B) { return B == 0; });
    if (Zeroed) {
      // The record went in after a gap: it comes off again, and so do the
      // zeros the write put between the cut end and it, for another try.
      Gap = UndoAppend(Slot, Counter) && CutZeroTail(Offset);
      return false;
    }
  }
  if (Protected()) ClearEntry();  // not flushed, as after an edit
  return true;
}

// The file ends at End with zeros that a write past a cut end put there: it
// is cut back to the end of the last slot that holds a byte that is not zero
// (never into the header), so that no record of the table loses a byte.
bool TSaveJournal::CutZeroTail(int64_t End) {
  constexpr int64_t kStep = 64 * 1024;
  std::vector<uint8_t> Chunk(static_cast<size_t>(kStep));
  int64_t Keep = End;
  while (Keep > kHeaderSize) {
    const int64_t From = std::max<int64_t>(kHeaderSize, Keep - kStep);
    const auto Count = static_cast<int32_t>(Keep - From);
    if (FFile.ReadAt(From, Chunk.data(), Count) != Count) return false;
    int32_t Last = Count - 1;
    while (Last >= 0 && Chunk[static_cast<size_t>(Last)] == 0) --Last;
    if (Last >= 0) {
      const int64_t Used = From + Last + 1 - kHeaderSize;
      Keep = kHeaderSize + (Used + FRecordSize - 1) / FRecordSize * FRecordSize;
      break;
    }
    Keep = From;
  }
  return FFile.Truncate(Keep) && FFile.Sync();
}

// A record that did not reach the disk whole is taken off again, so that
// trying once more cannot leave it in the file twice, and Counter goes back.
// The entry is cleared only once that is on the disk: until then a cut
// finishes the save instead.
bool TSaveJournal::UndoAppend(int32_t Slot, int32_t Counter) {
  const int64_t Offset = SlotOffset(Slot);
  const int64_t Size = FFile.Size();
  if (Size > Offset && !FFile.Truncate(Offset)) return false;
  if (!WriteCounter(Counter) || !FFile.Sync()) return false;
  return !Protected() || (ClearEntry() && FFile.Sync());
}

bool TSaveJournal::BeginBulkAppend(int32_t Counter, int64_t& Start, int32_t LowestId) {
  const int64_t Size = FFile.Size();
  if (Size < kHeaderSize) return false;
  Start = SlotOffset(static_cast<int32_t>((Size - kHeaderSize) / FRecordSize));
  // The entry's Counter is the floor recovery checks the appended IDs
  // against; records put back with their old IDs lie below Counter.
  if (!PutEntry({kBulkAppend, 0, std::min(Counter, LowestId), Start, nullptr})) {
    DropEntry();
    return false;
  }
  FBulkStart = Start;
  FBulkCounter = Counter;
  return true;
}

// Flushed before the lock goes: a cleared entry left only in memory could
// come back after a cut and take a finished import away again.
bool TSaveJournal::FinishBulkAppend() {
  if (FBulkStart < 0) return false;
  if (!ClearEntry() || !FFile.Sync()) return false;
  FBulkStart = -1;
  return true;
}

bool TSaveJournal::AbortBulkAppend() {
  const int64_t Size = FFile.Size();
  if (FBulkStart < 0 || Size < 0) return false;
  // Counter goes back too: no other save ran while the lock was held.
  const bool Ok = RollBack({kBulkAppend, 0, FBulkCounter, FBulkStart, nullptr}, Size) &&
                  WriteCounter(FBulkCounter) && FFile.Sync() && ClearEntry() && FFile.Sync();
  if (Ok) FBulkStart = -1;
  return Ok;
}

// Read without the lock, so the header and the length are read in turn until
// the header stays the same around the length: a bulk append then either
// had not begun, or was under way (its entry written before its first
// record), or had finished (Counter moved past its records) when the length
// was read. Counter moves with every new record and import that finishes,
// so a change in between is read again.
int64_t TSaveJournal::FinishedLength() {
  uint8_t Before[kHeaderSize];
  uint8_t After[kHeaderSize];
  int64_t Size = -1;
  for (int Try = 0; Try < 16; ++Try) {
    if (FFile.ReadAt(0, Before, kHeaderSize) != kHeaderSize) return FFile.Size();
    Size = FFile.Size();
    if (Size < 0) return -1;
    if (FFile.ReadAt(0, After, kHeaderSize) != kHeaderSize) return FFile.Size();
    // Bytes 4..511 are never written: Counter and the entry are what move.
    if (std::memcmp(Before, After, 4) == 0 &&
        std::memcmp(Before + kEntryOffset, After + kEntryOffset, kEntrySize) == 0)
      break;
  }
  TEntry Entry{kEdit};
  if (!ParseEntry(After + kEntryOffset, FRecordSize, Entry) || Entry.Kind != kBulkAppend) return Size;
  // An entry off a slot's edge is no append of this table's: recovery
  // refuses it, and the records stay readable as they stand.
  if ((Entry.Start - kHeaderSize) % FRecordSize != 0) return Size;
  return std::min(Size, Entry.Start);
}
