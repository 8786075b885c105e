// The table engine on its own, with real files and no window: opening and
// creating a table, counting its slots, the new-record and merged saves, the
// switch to a table another program put at the path, the lock's bounded
// wait, and the cause every failed save gives.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <string>

#include "engine/EngineFixture.h"

namespace {

using TableEngineTest = TEngineTest;

TEST_F(TableEngineTest, OpeningTakesATableOrAnEmptyFileAndLeavesAnythingElseAsFound) {
  // A header whose reserved bytes are not zero is no table of ours: it is
  // left as found.
  std::string OwnHeader(kNameHeaderSize, '\0');
  OwnHeader[0] = 9;
  OwnHeader[500] = 'r';
  const struct {
    const char* Name;
    bool Exists;
    std::string Bytes;
    TTableError Expected;
    std::string After;  // the file's bytes afterwards
  } Cases[] = {
      {"missing", false, "", TTableError::None, std::string(kNameHeaderSize, '\0')},
      {"empty", true, "", TTableError::None, std::string(kNameHeaderSize, '\0')},
      {"header only", true, NameHeaderBytes(7), TTableError::None, NameHeaderBytes(7)},
      {"header only, with bytes of its own", true, OwnHeader, TTableError::NotATable, OwnHeader},
      {"shorter than a header", true, std::string(500, 'x'), TTableError::NotATable,
       std::string(500, 'x')},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    ::unlink(TablePath().c_str());
    if (C.Exists) WriteFileBytes(TablePath(), C.Bytes);
    TTableEngine Engine(PosixFileSystem(), std::chrono::milliseconds(2000));
    EXPECT_EQ(Engine.Open(TablePath(), NameShape), C.Expected);
    EXPECT_EQ(Engine.IsOpen(), C.Expected == TTableError::None);
    if (Engine.IsOpen()) {
      bool Failed = true;
      EXPECT_EQ(Engine.RecordCount(Failed), 0);  // none of these holds a record
      EXPECT_FALSE(Failed);
    }
    EXPECT_EQ(FileBytes(), C.After);
  }
}

TEST_F(TableEngineTest, ShapesThatCannotBeServedAreRefusedWithoutTouchingTheFile) {
  const struct {
    const char* Name;
    TFieldCodec Shape;
  } Cases[] = {
      {"no record size", TFieldCodec({}, 0)},
      {"record too large", TFieldCodec({}, kMaxRecordSize + 1)},
      {"fields wider than the record", TFieldCodec({{"A", fkString, 10, true}}, 10)},
      {"string longer than 255", TFieldCodec({{"A", fkString, 256, true}}, 300)},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    ::unlink(TablePath().c_str());
    TTableEngine Engine(PosixFileSystem(), std::chrono::milliseconds(2000));
    EXPECT_NE(Engine.Open(TablePath(), [&] { return C.Shape; }), TTableError::None);
    EXPECT_FALSE(Engine.IsOpen());
    EXPECT_EQ(FileBytes(), "");  // created empty, given no header
  }
}

// Stray bytes after the last whole slot (a save cut short) count as no
// record, and the next new record goes over them.
TEST_F(TableEngineTest, RecordCountIgnoresAPartialSlotAndTheNextNewRecordGoesOverIt) {
  WriteTable({{1, "A", ""}, {2, "B", ""}, {3, "C", ""}}, 4, std::string(100, 's'));
  auto Engine = OpenEngine();
  bool Failed = true;
  EXPECT_EQ(Engine->RecordCount(Failed), 3);
  EXPECT_FALSE(Failed);
  std::vector<uint8_t> Record(kNameRecordSize);
  EXPECT_EQ(Engine->ReadSlot(3, Record.data()), 100);  // the partial slot's bytes
  EXPECT_EQ(Engine->ReadSlot(4, Record.data()), 0);
  EXPECT_EQ(Engine->ReadSlot(-1, Record.data()), 0);

  // Slot 3 starts at byte 2422.
  std::vector<uint8_t> New(kNameRecordSize, 0);
  SetLastName(New, "D");
  int32_t Moved = -1;
  bool Switched = false;
  ASSERT_EQ(Engine->Save(New.data(), true, 0, Moved, Switched), TTableError::None);
  EXPECT_EQ(Moved, 3);
  EXPECT_EQ(FileSize(), 2422 + 467);
  EXPECT_EQ(Slot(3), (TNameRecord{4, "D", ""}));
  EXPECT_EQ(Engine->RecordCount(Failed), 4);
}

TEST_F(TableEngineTest, NewRecordTakesCounterAndTheSlotAfterTheLastAlsoAfterAnotherCopyAppended) {
  WriteTable({{0, "Able", "Ann"}}, 5);
  auto Engine = OpenEngine();
  auto Other = OpenEngine();
  std::vector<uint8_t> Theirs(kNameRecordSize, 0);
  SetLastName(Theirs, "Theirs");
  int32_t Moved = -1;
  bool Switched = true;
  ASSERT_EQ(Other->Save(Theirs.data(), true, 0, Moved, Switched), TTableError::None);
  EXPECT_EQ(Moved, 1);
  EXPECT_FALSE(Switched);

  std::vector<uint8_t> Mine(kNameRecordSize, 0);
  SetLastName(Mine, "Mine");
  ASSERT_EQ(Engine->Save(Mine.data(), true, 0, Moved, Switched), TTableError::None);
  EXPECT_EQ(Moved, 2);
  EXPECT_EQ(Slot(1), (TNameRecord{5, "Theirs", ""}));
  EXPECT_EQ(Slot(2), (TNameRecord{6, "Mine", ""}));
  EXPECT_EQ(HeaderCounter(), 7);
  // The buffer now is the record saved, and a later save an edit of it.
  EXPECT_EQ(LittleEndian32(Mine.data()), 6);
  EXPECT_TRUE(Engine->HoldsFileRecord());
  SetLastName(Mine, "Mine again");
  ASSERT_EQ(Engine->Save(Mine.data(), false, 2, Moved, Switched), TTableError::None);
  EXPECT_EQ(Moved, -1);
  EXPECT_EQ(Slot(2), (TNameRecord{6, "Mine again", ""}));
  EXPECT_EQ(SlotCount(), 3);
}

TEST_F(TableEngineTest, RecordNotReadFromTheFileIsSavedAsANewOne) {
  WriteTable({}, 0);
  auto Engine = OpenEngine();
  std::vector<uint8_t> Record(kNameRecordSize, 0);
  Engine->RecordRead(Record.data(), 0);  // the empty table's first position: nothing read
  SetLastName(Record, "First");
  int32_t Moved = -1;
  bool Switched = false;
  ASSERT_EQ(Engine->Save(Record.data(), false, 0, Moved, Switched), TTableError::None);
  EXPECT_EQ(Moved, 0);
  EXPECT_EQ(Slot(0), (TNameRecord{0, "First", ""}));
  EXPECT_EQ(HeaderCounter(), 1);
}

TEST_F(TableEngineTest, EditWritesOnlyTheChangedFieldsOverTheRecordAsTheDiskHasIt) {
  WriteTable({{0, "Able", "Ann"}, {1, "Baker", "Bob"}}, 2);
  auto Engine = OpenEngine();
  std::vector<uint8_t> Record;
  Read(*Engine, 1, Record);
  // Another copy saves FirstName and the bytes after the fields meanwhile.
  std::string Bytes = FileBytes();
  std::vector<uint8_t> Theirs = NameRecordBytes({1, "Baker", "Robert"});
  std::memset(Theirs.data() + kFirstNameOffset + kNameFieldSize + 1, 0x5a,
              kNameRecordSize - (kFirstNameOffset + kNameFieldSize + 1));
  Bytes.replace(static_cast<size_t>(NameSlotOffset(1)), kNameRecordSize,
                reinterpret_cast<const char*>(Theirs.data()), Theirs.size());
  WriteFileBytes(TablePath(), Bytes);

  SetLastName(Record, "Mine");
  int32_t Moved = 0;
  bool Switched = false;
  ASSERT_EQ(Engine->Save(Record.data(), false, 1, Moved, Switched), TTableError::None);
  EXPECT_EQ(Moved, -1);
  EXPECT_EQ(Slot(1), (TNameRecord{1, "Mine", "Robert"}));
  const std::string After = FileBytes();
  EXPECT_EQ(
      After.substr(static_cast<size_t>(NameSlotOffset(1)) + kLastNameOffset + kNameFieldSize + 1),
      Bytes.substr(static_cast<size_t>(NameSlotOffset(1)) + kLastNameOffset + kNameFieldSize + 1));
  // The buffer holds what the file holds now.
  EXPECT_EQ(std::memcmp(Record.data(), After.data() + NameSlotOffset(1), kNameRecordSize), 0);
  EXPECT_EQ(Slot(0), (TNameRecord{0, "Able", "Ann"}));
}

// Another program renamed a new table over the path: a save goes there. An
// edit whose record still stands in its slot (the same ID) is merged in
// place, the new table's own values of the other fields kept; one whose
// record is gone is refused until the user chooses to save it as a new
// record, which it then becomes. A new record saved
// after the switch goes after the new table's last and takes its Counter.
TEST_F(TableEngineTest, SaveAfterTheTableWasReplacedGoesToTheTableAtThePath) {
  const struct {
    const char* Name;
    int32_t Edited;  // the slot whose record is read and edited
    std::vector<TNameRecord> Replacement;
    int32_t Counter;
    std::vector<TNameRecord> Expected;
    int32_t CounterAfter;  // once the edit is saved
  } Cases[] = {
      {"same record in its slot",
       1,
       {{0, "Able", "Ann"}, {1, "Baker", "Bob"}},
       2,
       {{0, "Able", "Ann"}, {1, "Mine", "Bob"}},
       2},
      {"same record in its slot, another field changed there",
       0,
       {{0, "Able", "Annie"}, {1, "Baker", "Bob"}, {2, "Cole", "Cid"}, {3, "Dyer", "Dan"}},
       4,
       {{0, "Mine", "Annie"}, {1, "Baker", "Bob"}, {2, "Cole", "Cid"}, {3, "Dyer", "Dan"}},
       4},
      {"another record in the slot",
       1,
       {{0, "Able", "Ann"}, {7, "Other", "O"}},
       8,
       {{0, "Able", "Ann"}, {7, "Other", "O"}, {8, "Mine", "Bob"}},
       9},
      {"another record alone in the table",
       0,
       {{7, "Other", "Ola"}},
       8,
       {{7, "Other", "Ola"}, {8, "Mine", "Ann"}},
       9},
      {"cut short", 1, {{0, "Able", "Ann"}}, 1, {{0, "Able", "Ann"}, {1, "Mine", "Bob"}}, 2},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    WriteTable({{0, "Able", "Ann"}, {1, "Baker", "Bob"}, {2, "Cole", "Cid"}}, 3);
    auto Engine = OpenEngine();
    std::vector<uint8_t> Record;
    Read(*Engine, C.Edited, Record);
    ReplaceTable(C.Replacement, C.Counter);
    SetLastName(Record, "Mine");
    int32_t Moved = 0;
    bool Switched = false;
    // A record that is gone is saved as a new one only when the user says so.
    const bool Gone = C.Expected.size() != C.Replacement.size();
    ASSERT_EQ(Engine->Save(Record.data(), false, C.Edited, Moved, Switched),
              Gone ? TTableError::RecordGone : TTableError::None);
    EXPECT_TRUE(Switched);
    EXPECT_FALSE(Engine->Index().Valid());
    bool SwitchedAgain = false;
    if (Gone) {
      EXPECT_EQ(AllSlots(), C.Replacement);
      ASSERT_EQ(Engine->Save(Record.data(), true, C.Edited, Moved, SwitchedAgain),
                TTableError::None);
    }
    EXPECT_FALSE(SwitchedAgain);
    EXPECT_EQ(AllSlots(), C.Expected);
    EXPECT_EQ(Moved, C.Expected.size() == C.Replacement.size() ? -1 : SlotCount() - 1);
    EXPECT_EQ(HeaderCounter(), C.CounterAfter);

    std::vector<uint8_t> New(kNameRecordSize, 0);
    SetLastName(New, "New");
    const int32_t Last = SlotCount();
    ASSERT_EQ(Engine->Save(New.data(), true, 0, Moved, Switched), TTableError::None);
    EXPECT_FALSE(Switched);
    EXPECT_EQ(Moved, Last);
    EXPECT_EQ(SlotCount(), Last + 1);
    EXPECT_EQ(Slot(Last), (TNameRecord{C.CounterAfter, "New", ""}));
    EXPECT_EQ(HeaderCounter(), C.CounterAfter + 1);
  }
}

TEST_F(TableEngineTest, DeletedTableIsCreatedAgainAndTheEditSavedThereAsANewRecordWhenAsked) {
  WriteTable({{0, "Able", "Ann"}}, 1);
  auto Engine = OpenEngine();
  std::vector<uint8_t> Record;
  Read(*Engine, 0, Record);
  ASSERT_EQ(::unlink(TablePath().c_str()), 0);
  SetLastName(Record, "Mine");
  int32_t Moved = -1;
  bool Switched = false;
  // The edit's record is gone: the user decides, and nothing is written.
  ASSERT_EQ(Engine->Save(Record.data(), false, 0, Moved, Switched), TTableError::RecordGone);
  EXPECT_TRUE(Switched);
  EXPECT_EQ(SlotCount(), 0);
  ASSERT_EQ(Engine->Save(Record.data(), true, 0, Moved, Switched), TTableError::None);
  EXPECT_FALSE(Switched);
  EXPECT_EQ(Moved, 0);
  EXPECT_EQ(AllSlots(), (std::vector<TNameRecord>{{0, "Mine", "Ann"}}));
  EXPECT_EQ(HeaderCounter(), 1);

  // Deleted again: a new record is the first of a table created anew.
  ASSERT_EQ(::unlink(TablePath().c_str()), 0);
  std::vector<uint8_t> New(kNameRecordSize, 0);
  SetLastName(New, "New");
  ASSERT_EQ(Engine->Save(New.data(), true, 0, Moved, Switched), TTableError::None);
  EXPECT_TRUE(Switched);
  EXPECT_EQ(Moved, 0);
  EXPECT_EQ(AllSlots(), (std::vector<TNameRecord>{{0, "New", ""}}));
}

TEST_F(TableEngineTest,
       FileAtThePathThatIsNoTableFailsTheSaveAndIsLeftAloneUntilATableStandsThere) {
  WriteTable({{0, "Able", "Ann"}}, 1);
  auto Engine = OpenEngine();
  std::vector<uint8_t> Record;
  Read(*Engine, 0, Record);
  const std::string Beside = TablePath() + ".new";
  WriteFileBytes(Beside, "not a table");
  ASSERT_EQ(std::rename(Beside.c_str(), TablePath().c_str()), 0);
  SetLastName(Record, "Mine");
  int32_t Moved = -1;
  bool Switched = false;
  EXPECT_EQ(Engine->Save(Record.data(), false, 0, Moved, Switched), TTableError::NotATable);
  EXPECT_EQ(FileBytes(), "not a table");

  // Once a table stands there again, the same save goes through.
  ReplaceTable({{0, "Able", "Ann"}}, 1);
  EXPECT_EQ(Engine->Save(Record.data(), false, 0, Moved, Switched), TTableError::None);
  EXPECT_EQ(Slot(0), (TNameRecord{0, "Mine", "Ann"}));
}

// Each failed save says why, and leaves the file as it was.
TEST_F(TableEngineTest, FailedSaveGivesItsCauseAndLeavesTheFileAsItWas) {
  using TCall = TErrnoFileSystem::TCall;
  const TFailureCase Cases[] = {
      {"disk full", TCall::Write, ENOSPC, TTableError::NoSpace},
      {"quota used up", TCall::Write, EDQUOT, TTableError::NoSpace},
      {"flush on a full disk", TCall::Sync, ENOSPC, TTableError::NoSpace},
      {"read-only disk", TCall::Write, EROFS, TTableError::ReadOnly},
      {"no permission", TCall::Write, EACCES, TTableError::ReadOnly},
      {"not permitted", TCall::Write, EPERM, TTableError::ReadOnly},
      {"opened for reading only", TCall::Write, EBADF, TTableError::ReadOnly},
      {"lock held past the wait", TCall::Lock, ETIMEDOUT, TTableError::LockHeld},
      {"input/output error", TCall::Write, EIO, TTableError::IoError},
  };
  for (const auto& C : Cases)
    for (const bool New : {false, true}) {
      SCOPED_TRACE(std::string(C.Name) + (New ? ", new record" : ", edit"));
      WriteTable({{0, "Able", "Ann"}}, 1);
      const std::string Before = FileBytes();
      TErrnoFileSystem Files;
      auto Engine = OpenEngine(Files);
      std::vector<uint8_t> Record;
      Read(*Engine, 0, Record);
      if (New) Record.assign(kNameRecordSize, 0);
      SetLastName(Record, "Mine");
      Files.Fail(C.Call, C.Errno);
      int32_t Moved = -1;
      bool Switched = false;
      EXPECT_EQ(Engine->Save(Record.data(), New, 0, Moved, Switched), C.Expected);
      EXPECT_EQ(FileBytes(), Before);
    }
}

// Another program holds the table's lock: the save waits its bounded time,
// fails as held, and goes through once the lock is given back.
TEST_F(TableEngineTest, LockHeldElsewhereFailsTheSaveAfterTheWaitAndNotBefore) {
  WriteTable({{0, "Able", "Ann"}}, 1);
  auto Engine = OpenEngine(PosixFileSystem(), std::chrono::milliseconds(50));
  std::vector<uint8_t> Record;
  Read(*Engine, 0, Record);
  SetLastName(Record, "Mine");
  const int Fd = ::open(TablePath().c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(Fd, 0);
  struct flock Whole {};
  Whole.l_type = F_WRLCK;
  Whole.l_whence = SEEK_SET;
  ASSERT_EQ(::fcntl(Fd, F_OFD_SETLK, &Whole), 0);

  int32_t Moved = -1;
  bool Switched = false;
  const auto Start = std::chrono::steady_clock::now();
  EXPECT_EQ(Engine->Save(Record.data(), false, 0, Moved, Switched), TTableError::LockHeld);
  EXPECT_GE(std::chrono::steady_clock::now() - Start, std::chrono::milliseconds(50));
  EXPECT_EQ(Slot(0).LastName, "Able");

  ::close(Fd);  // gives the lock back
  EXPECT_EQ(Engine->Save(Record.data(), false, 0, Moved, Switched), TTableError::None);
  EXPECT_EQ(Slot(0).LastName, "Mine");
}

// Offsets are signed 32-bit: the file never reaches 2 GiB. The table is a
// sparse file, so this costs no disk space.
TEST_F(TableEngineTest, SaveThatWouldReachTwoGigabytesIsRefusedAsATableFull) {
  WriteTable({}, 0);
  const int64_t Full = 1021 + int64_t{4598463} * 467;  // the most whole records below 2 GiB
  ASSERT_EQ(::truncate(TablePath().c_str(), Full), 0);
  auto Engine = OpenEngine();
  bool Failed = false;
  EXPECT_EQ(Engine->RecordCount(Failed), 4598463);
  std::vector<uint8_t> Record(kNameRecordSize, 0);
  SetLastName(Record, "One too many");
  int32_t Moved = -1;
  bool Switched = false;
  EXPECT_EQ(Engine->Save(Record.data(), true, 0, Moved, Switched), TTableError::TableFull);
  EXPECT_EQ(FileSize(), Full);
  EXPECT_EQ(HeaderCounter(), 0);
}

TEST(TableErrorTest, EveryErrorButNoneHasAReasonOfItsOwn) {
  std::set<std::string> Reasons;
  for (const TTableError Error :
       {TTableError::TableFull, TTableError::NoSpace, TTableError::ReadOnly, TTableError::LockHeld,
        TTableError::NotATable, TTableError::IoError}) {
    const std::string Reason = TableErrorReason(Error);
    EXPECT_FALSE(Reason.empty());
    EXPECT_TRUE(Reasons.insert(Reason).second) << Reason;
  }
  EXPECT_STREQ(TableErrorReason(TTableError::None), "");
}

}  // namespace

// A table that came with a journal entry of another table's, or a crafted
// one, whose checksum matches but which does not fit what the file holds:
// opening and saving write nothing, the records stay as they are, and the
// engine says the table holds an unfinished save it could not apply.
TEST_F(TableEngineTest, AJournalEntryThatDoesNotFitTheTableIsNeverApplied) {
  const std::vector<TNameRecord> Five = {{0, "Able", "Ann"},
                                         {1, "Baker", "Bob"},
                                         {2, "Cole", "Cid"},
                                         {3, "Dunn", "Di"},
                                         {4, "Evans", "Eve"}};
  const std::vector<uint8_t> Seven = NameRecordBytes({7, "Seven", "S"});
  const int64_t TwoRecords = NameSlotOffset(2);
  const struct {
    const char* Name;
    std::string Entry;
  } Cases[] = {
      {"an edit of slot 2 holding ID 7's bytes",
       JournalEntryBytes(1, kNameRecordSize, 2, 0, 0, Seven)},
      {"a new record numbered below Counter in a slot another record holds",
       JournalEntryBytes(2, kNameRecordSize, 3, 5, 0, NameRecordBytes({4, "Four", "F"}))},
      {"a new record with a Counter that is not its ID + 1",
       JournalEntryBytes(2, kNameRecordSize, 5, INT32_MAX, 0, Seven)},
      {"a bulk append that starts inside the table",
       JournalEntryBytes(3, kNameRecordSize, 0, 5, TwoRecords, {})},
      {"a bulk append that starts at the first record",
       JournalEntryBytes(3, kNameRecordSize, 0, 5, NameSlotOffset(0), {})},
      {"a bulk append whose Counter is above the table's",
       JournalEntryBytes(3, kNameRecordSize, 0, INT32_MAX, NameSlotOffset(5), {})},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    const std::string Bytes = WriteTableWithEntry(Five, 5, C.Entry);
    auto Engine = OpenEngine();
    EXPECT_TRUE(Engine->HoldsUnfitSave());
    EXPECT_EQ(SaveLastName(*Engine, 1, "Mine"), TTableError::UnfinishedSave);
    EXPECT_EQ(FileBytes(), Bytes);
  }
}

// The same entries where they fit: a torn edit of the record with the
// entry's ID, and a new record at the end, are finished as before. A new
// record that others followed was saved before them: a copy taken without
// the lock (cp) while its entry stood carries it, and the record stays as
// the file holds it, edited since or not; or it was never saved, and only the
// entry is taken away.
TEST_F(TableEngineTest, AJournalEntryThatFitsTheTableIsStillFinished) {
  const std::vector<TNameRecord> Three = {
      {0, "Able", "Ann"}, {1, "Baker", "Bob"}, {2, "Cole", "Cid"}};
  const struct {
    const char* Name;
    std::string Entry;
    std::vector<TNameRecord> After;
    int32_t CounterAfter;
    std::vector<TNameRecord> Table{};  // the three records unless given
  } Cases[] = {
      {"an edit of the record with its ID",
       JournalEntryBytes(1, kNameRecordSize, 1, 0, 0, NameRecordBytes({1, "Mine", "Bob"})),
       {{0, "Able", "Ann"}, {1, "Mine", "Bob"}, {2, "Cole", "Cid"}},
       3},
      {"a new record after the last",
       JournalEntryBytes(2, kNameRecordSize, 3, 4, 0, NameRecordBytes({3, "New", "N"})),
       {{0, "Able", "Ann"}, {1, "Baker", "Bob"}, {2, "Cole", "Cid"}, {3, "New", "N"}},
       4},
      {"a new record that others followed, edited since",
       JournalEntryBytes(2, kNameRecordSize, 1, 2, 0, NameRecordBytes({1, "Bakr", "Bob"})), Three,
       3},
      // cp took the header while the save had written its entry and nothing
      // more (Counter has not passed the entry's ID), and the records after
      // it later: the save never happened, and the entry goes.
      {"a new record that never got past its entry, in a slot another record holds",
       JournalEntryBytes(2, kNameRecordSize, 1, 4, 0, NameRecordBytes({3, "New", "N"})), Three, 3},
      {"a new record numbered above Counter (the numbers between taken), never saved",
       JournalEntryBytes(2, kNameRecordSize, 1, 8, 0, NameRecordBytes({7, "Seven", "S"})), Three,
       3},
      {"the same record, written further on as the file had grown",
       JournalEntryBytes(2, kNameRecordSize, 1, 4, 0, NameRecordBytes({3, "New", "N"})),
       {{0, "Able", "Ann"}, {1, "Baker", "Bob"}, {2, "Cole", "Cid"}, {3, "New", "N"}},
       4,
       {{0, "Able", "Ann"}, {1, "Baker", "Bob"}, {2, "Cole", "Cid"}, {3, "New", "N"}}},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    WriteTableWithEntry(C.Table.empty() ? Three : C.Table, 3, C.Entry);
    auto Engine = OpenEngine();
    EXPECT_FALSE(Engine->HoldsUnfitSave());
    EXPECT_EQ(AllSlots(), C.After);
    EXPECT_EQ(HeaderCounter(), C.CounterAfter);
  }
}

// An edit that gives its record an ID is refused when another record holds
// that ID, whoever gave it to that record; the engine names the holder's
// slot, and nothing is written. An ID no record holds, or the record's own,
// goes through with the rest of the edit.
TEST_F(TableEngineTest, AnEditGivingItsRecordAnIdAnotherRecordHoldsIsRefused) {
  const struct {
    const char* Name;
    int32_t NewId;
    TTableError Error;
    int32_t Holder;
  } Cases[] = {{"another record's ID", 3, TTableError::IdHeld, 2},
               {"a free ID", 4, TTableError::None, -1},
               {"its own ID", 1, TTableError::None, -1}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    WriteTable({{0, "Able", "Ann"}, {1, "Baker", "Bob"}, {3, "Clark", "Cy"}}, 4);
    const std::string Before = FileBytes();
    auto Engine = OpenEngine();
    std::vector<uint8_t> Record;
    Read(*Engine, 1, Record);
    Engine->Codec().Set(0, Record.data(), &C.NewId, 4);
    SetLastName(Record, "Mine");
    int32_t Moved = 0;
    bool Switched = false;
    EXPECT_EQ(Engine->Save(Record.data(), false, 1, Moved, Switched), C.Error);
    EXPECT_EQ(Engine->IdHolder(), C.Holder);
    if (C.Error == TTableError::None)
      EXPECT_EQ(Slot(1), (TNameRecord{C.NewId, "Mine", "Bob"}));
    else
      EXPECT_EQ(FileBytes(), Before);
  }
}
