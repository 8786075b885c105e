// Opens the name table through the engine on any file at all and works it as
// the form's cursor does: moves, orders, page reads, one save, maybe after
// another copy of the program saved a record of its own or changed the
// current one. Nothing may crash, and nothing but that one save may change
// the file; the save changes only what it should, and every order the sort
// index gives is the stable order of the records' keys.
//
// Input: byte 0 chooses the save (bit 0: a new record rather than an edit of
// the current one; bit 1: another copy appends a record first; bit 2: another
// copy changes the current record's FirstName and the bytes after the fields
// first), bytes 1..5 are operations, the rest is the table file.
//
// The table lives in memory (fuzz/MemoryFileSystem.h) and no window exists,
// so that an input costs what the engine does with it.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <set>
#include <string>
#include <vector>

#include "MemoryFileSystem.h"
#include "engine/SortKey.h"
#include "engine/TableEngine.h"
#include "support/NameRecord.h"
#include "support/NameShape.h"

namespace {

constexpr size_t kPrefix = 6;
constexpr size_t kFieldsEnd = kFirstNameOffset + kNameFieldSize + 1;  // 301 bytes follow
const std::string kTablePath = "/fuzz/MyInfo.dat";
// The records a page of the list view shows.
constexpr int32_t kPageRows = 4;

TMemoryFileSystem* GFiles = nullptr;

std::string& Table() {
  return GFiles->Bytes(kTablePath);
}

[[noreturn]] void Fail(const char* What) {
  std::fprintf(stderr, "table fuzzer: %s\n", What);
  std::abort();
}

// What the form keeps around the engine: the cursor's position, the order and
// the record buffer.
struct TCursor {
  explicit TCursor(TTableEngine& Engine)
      : Engine(Engine), Record(kNameRecordSize), Scratch(kNameRecordSize) {}

  int32_t Count() {
    bool Failed = false;
    return Engine.RecordCount(Failed);
  }
  int32_t Slot(int32_t Position) const {
    return SortField < 0 ? Position : Engine.Index().RecordSlot(Position);
  }
  // As the form's GoToRecord: never past the last record, and a failed read
  // leaves the cursor where it was.
  void GoTo(int32_t Target) {
    const int32_t N = Count();
    Target = std::min(std::max(Target, 0), std::max(N - 1, 0));
    const int32_t At = Slot(Target);
    int32_t Got = 0;
    if (At < N) {
      Got = Engine.ReadSlot(At, Scratch.data());
      if (Got != kNameRecordSize) return;
    }
    Position = Target;
    if (Got > 0) Record = Scratch;
    Engine.RecordRead(Scratch.data(), Got);
  }
  void SetSortField(int32_t FieldNo) {
    if (FieldNo != SortField) Engine.Index().Invalidate();
    SortField = FieldNo;
    if (SortField >= 0) {
      Engine.Index().Sort(Engine.IndexSource(SortField, [this] { return Count(); }));
      CheckOrder();
    }
    GoTo(Position);
  }
  // A page of the list view, read through the index as the grid reads it.
  void ReadPage() {
    const int32_t N = Count();
    for (int32_t P = Position; P < std::min(Position + kPageRows, N); ++P)
      Engine.ReadSlot(Slot(P), Scratch.data());
  }
  // The index holds every slot once, in the stable order of the keys.
  void CheckOrder() {
    const TSortIndex& Index = Engine.Index();
    const int32_t N = Index.Size();
    const TKeySource Key = Engine.KeySourceOf(SortField);
    const std::string& Bytes = Table();
    std::vector<uint64_t> Keys(static_cast<size_t>(N));
    for (int32_t s = 0; s < N; ++s)
      Keys[static_cast<size_t>(s)] =
          SortableKey(reinterpret_cast<const uint8_t*>(Bytes.data()) + NameSlotOffset(s), Key);
    std::vector<int32_t> Expected(static_cast<size_t>(N));
    std::iota(Expected.begin(), Expected.end(), 0);
    if (OrdersRecords(Key.Kind))
      std::stable_sort(Expected.begin(), Expected.end(), [&](int32_t A, int32_t B) {
        return Keys[static_cast<size_t>(A)] < Keys[static_cast<size_t>(B)];
      });
    for (int32_t p = 0; p < N; ++p)
      if (Index.RecordSlot(p) != Expected[static_cast<size_t>(p)])
        Fail("the sort index is not the stable order of the keys");
  }

  TTableEngine& Engine;
  int32_t Position = 0;
  int32_t SortField = -1;
  std::vector<uint8_t> Record;
  std::vector<uint8_t> Scratch;
};

void Operate(TCursor& Cursor, uint8_t Op) {
  const int Arg = Op >> 3;
  switch (Op & 7) {
    case 0:
      Cursor.GoTo(Cursor.Position + 1);
      break;
    case 1:
      Cursor.GoTo(Cursor.Position - 1);
      break;
    case 2:
      Cursor.GoTo(0);
      break;
    case 3:
      Cursor.GoTo(Cursor.Count() - 1);
      break;
    case 4:
      Cursor.GoTo(Arg - 4);
      break;
    case 5:
      Cursor.SetSortField(Arg % 5 - 1);  // each field, file order, and one past the fields
      break;
    default:
      Cursor.ReadPage();
      break;
  }
}

uint32_t Counter(const std::string& Bytes) {
  return static_cast<uint32_t>(LittleEndian32(reinterpret_cast<const uint8_t*>(Bytes.data())));
}

int32_t WholeSlots(const std::string& Bytes) {
  if (Bytes.size() < static_cast<size_t>(kNameHeaderSize)) return 0;
  return static_cast<int32_t>((Bytes.size() - kNameHeaderSize) / kNameRecordSize);
}

// Another copy's new record: it takes Counter as its ID and the slot after the
// last whole one.
void ForeignAppend() {
  std::string& Bytes = Table();
  const int32_t Id = static_cast<int32_t>(Counter(Bytes));
  PutLittleEndian32(static_cast<int32_t>(static_cast<uint32_t>(Id) + 1),
                    reinterpret_cast<uint8_t*>(Bytes.data()));
  Bytes.resize(static_cast<size_t>(NameSlotOffset(WholeSlots(Bytes))));
  const std::vector<uint8_t> Slot = NameRecordBytes({Id, "Theirs", "T"});
  Bytes.append(Slot.begin(), Slot.end());
}

// Another copy's save of the record in Slot: a new FirstName, and new bytes
// after the fields.
void ForeignEdit(int32_t Slot) {
  std::string& Bytes = Table();
  auto* Record = reinterpret_cast<uint8_t*>(Bytes.data() + NameSlotOffset(Slot));
  Record[kFirstNameOffset] = 6;
  std::memcpy(Record + kFirstNameOffset + 1, "Robert", 6);
  std::memset(Record + kFieldsEnd, 0x5a, kNameRecordSize - kFieldsEnd);
}

// The header's bytes 512..1020 are the save journal's: a save may leave them
// as they were, or cleared once its entry is done with.
constexpr size_t kJournalAt = 512;
bool SameOutsideTheJournal(const std::string& After, const std::string& Before, size_t From,
                           size_t To) {
  for (size_t i = From; i < To; ++i) {
    const bool Journal = i >= kJournalAt && i < static_cast<size_t>(kNameHeaderSize);
    if (After[i] != Before[i] && !(Journal && After[i] == 0)) return false;
  }
  return true;
}

// The ID a new record must take: the largest of Counter, 0 and one more than
// the highest ID in the table; none (-1) when that passes the last one
// Counter can follow.
// The ID a new record takes: Counter (a negative one counts as 0) when no
// record holds it, else the first number above it that none holds; -1 when
// none is left below the largest, as Counter must hold the next one.
int64_t NextId(const std::string& Bytes) {
  const auto* Data = reinterpret_cast<const uint8_t*>(Bytes.data());
  std::set<int64_t> Held;
  for (int32_t Slot = 0; Slot < WholeSlots(Bytes); ++Slot)
    Held.insert(LittleEndian32(Data + NameSlotOffset(Slot)));
  int64_t Next = std::max(LittleEndian32(Data), 0);
  while (Held.count(Next) != 0) ++Next;
  return Next >= INT32_MAX ? -1 : Next;
}

// The one save and what it may change: "Fuzz" typed into LastName, as the
// form's edit box puts it into the buffer.
void SaveAndCheck(TCursor& Cursor, uint8_t Choice) {
  const bool Append = Choice & 1;
  if (Append) {
    std::fill(Cursor.Record.begin(), Cursor.Record.end(), 0);
    Cursor.Engine.RecordCleared();
    Cursor.Engine.Index().Invalidate();
  }
  // A buffer read from no slot (a new record, or an empty table) is a new record.
  const bool IsNew = Append || Cursor.Count() == 0;
  if (Choice & 2) ForeignAppend();
  const int32_t Count = WholeSlots(Table());
  const int32_t Slot = IsNew ? Count : Cursor.Slot(Cursor.Position);
  if (!IsNew && (Choice & 4)) ForeignEdit(Slot);
  const std::string Before = Table();
  NameShape().Set(1, Cursor.Record.data(), "Fuzz", 4);

  int32_t Moved = -1;
  bool Switched = false;
  const TTableError Error = Cursor.Engine.Save(Cursor.Record.data(), Append, Slot, Moved, Switched);
  const std::string& After = Table();
  const auto SlotStart = static_cast<size_t>(NameSlotOffset(Slot));
  const size_t SlotEnd = SlotStart + kNameRecordSize;
  if (Switched) Fail("a save switched tables although the path names the same file");
  const int64_t Id = IsNew ? NextId(Before) : 0;
  if (Error != TTableError::None) {
    if (After != Before) Fail("a failed save changed the file");
    if (IsNew && Id >= 0) Fail("a new record with an ID left was refused");
    return;
  }
  if (IsNew) {
    if (Id < 0) Fail("a new record took an ID past the last");
    if (Moved != Slot) Fail("a new record's slot is not the one after the last");
    if (After.size() != SlotEnd) Fail("a new record is not the last whole slot");
    if (!SameOutsideTheJournal(After, Before, 4, SlotStart))
      Fail("a new record changed bytes before its slot");
    if (LittleEndian32(reinterpret_cast<const uint8_t*>(After.data()) + SlotStart) != Id)
      Fail("the new record's ID is not the first free number from Counter on");
    if (int64_t{LittleEndian32(reinterpret_cast<const uint8_t*>(After.data()))} != Id + 1)
      Fail("Counter is not one past the new record's ID");
    return;
  }
  if (Moved != -1) Fail("an edit went to another slot");
  if (After.size() != Before.size()) Fail("an edit changed the file's size");
  if (!SameOutsideTheJournal(After, Before, 0, SlotStart) ||
      After.compare(SlotEnd, std::string::npos, Before, SlotEnd, std::string::npos) != 0)
    Fail("an edit changed bytes outside its slot");
  // Only the edited field comes from the buffer; the rest, another copy's
  // change among it, and the bytes after the fields stay as the disk has them.
  if (After.compare(SlotStart, kLastNameOffset, Before, SlotStart, kLastNameOffset) != 0 ||
      After.compare(SlotStart + kFirstNameOffset, kNameRecordSize - kFirstNameOffset, Before,
                    SlotStart + kFirstNameOffset, kNameRecordSize - kFirstNameOffset) != 0)
    Fail("an edit changed more than LastName");
  if (DecodeNameRecord(reinterpret_cast<const uint8_t*>(After.data()) + SlotStart).LastName !=
      "Fuzz")
    Fail("the edit did not reach its slot");
  if (std::memcmp(Cursor.Record.data(), After.data() + SlotStart, kNameRecordSize) != 0)
    Fail("after an edit the buffer is not what the file holds");
}

// What the program takes for a table, as the file format's notes state it:
// an empty file, or a whole header whose bytes 4..511 are zero and whose
// first eight slots' names claim at most 80 characters. Header bytes 512..1020
// that are not zero hold an unfinished save or make the file no table; only
// the save journal's checksum tells, so such a file is judged by the rest.
enum class TTableVerdict { Table, NotATable, Unknown };
TTableVerdict TableVerdict(const std::string& File) {
  if (File.empty()) return TTableVerdict::Table;
  if (File.size() < static_cast<size_t>(kNameHeaderSize)) return TTableVerdict::NotATable;
  const auto Zero = [&](size_t From, size_t To) {
    return std::all_of(File.begin() + static_cast<long>(From), File.begin() + static_cast<long>(To),
                       [](char Ch) { return Ch == 0; });
  };
  if (!Zero(4, 512)) return TTableVerdict::NotATable;
  const bool Entry = !Zero(512, static_cast<size_t>(kNameHeaderSize));
  const size_t Slots = std::min<size_t>(
      (File.size() - static_cast<size_t>(kNameHeaderSize)) / static_cast<size_t>(kNameRecordSize),
      8);
  for (size_t Slot = 0; Slot < Slots; ++Slot) {
    const size_t At = static_cast<size_t>(NameSlotOffset(static_cast<int64_t>(Slot)));
    for (const int32_t Field : {kLastNameOffset, kFirstNameOffset})
      if (static_cast<uint8_t>(File[At + static_cast<size_t>(Field)]) > kNameFieldSize)
        return Entry ? TTableVerdict::Unknown : TTableVerdict::NotATable;
  }
  return Entry ? TTableVerdict::Unknown : TTableVerdict::Table;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  GFiles = new TMemoryFileSystem;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const uint8_t Choice = Size > 0 ? Data[0] : 0;
  const size_t Ops = Size > kPrefix ? kPrefix - 1 : (Size > 0 ? Size - 1 : 0);
  const size_t FileStart = Size > kPrefix ? kPrefix : Size;
  const std::string Given(reinterpret_cast<const char*>(Data + FileStart), Size - FileStart);
  Table() = Given;

  // Nothing else writes a file kept in memory: a partial slot there never
  // grows, and a save need not wait to see it stay still.
  TTableEngine Engine(
      TEngineOptions{GFiles, std::chrono::milliseconds(0), nullptr, std::chrono::milliseconds(0)});
  const TTableError Opened = Engine.Open(kTablePath, NameShape);
  // Opening writes the header of an empty file and nothing else.
  if (Given.empty() ? Table() != std::string(kNameHeaderSize, '\0') : Table() != Given)
    Fail("opening changed the file");
  const TTableVerdict Verdict = TableVerdict(Given);
  if (Verdict != TTableVerdict::Unknown &&
      (Opened == TTableError::None) != (Verdict == TTableVerdict::Table))
    Fail("a file was taken for a table, or not, wrongly");
  if (Opened != TTableError::None) return 0;

  TCursor Cursor(Engine);
  Cursor.GoTo(0);
  const std::string Before = Table();
  for (size_t i = 0; i < Ops; ++i) Operate(Cursor, Data[1 + i]);
  if (Table() != Before) Fail("moving, sorting or reading changed the file");

  SaveAndCheck(Cursor, Choice);
  return 0;
}
