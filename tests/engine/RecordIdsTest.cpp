// Saves that go by a record's ID: an edit lands in the record that holds its
// ID wherever another program moved it, or becomes a new record when none
// does; a new record's ID is Counter or the first number above it that no
// record holds, and is refused, not wrapped, when the numbers are used up. Real files:
// another program writes the table in place, as cp does, keeping the inode.
#include <algorithm>
#include <atomic>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/EngineFixture.h"
#include "engine/TStepProgress.h"
#include "support/TForwardingFile.h"

namespace {

class RecordIdsTest : public TEngineTest {};

// The table is read, the record in slot Edited changed, and another program
// writes Now over the file in place before the save.
TEST_F(RecordIdsTest, EditGoesToTheRecordWithItsIdWhereverItNowStandsOrBecomesANewOne) {
  const std::vector<TNameRecord> Start = {
      {0, "Able", "Ann"}, {1, "Baker", "Bob"}, {2, "Cole", "Cid"}};
  const struct {
    const char* Name;
    int32_t Edited;
    std::vector<TNameRecord> Now;
    int32_t Counter;
    int32_t Moved;  // -1: edited in place
    std::vector<TNameRecord> Expected;
    int32_t CounterAfter;
  } Cases[] = {
      {"record still in its slot",
       2,
       Start,
       3,
       -1,
       {{0, "Able", "Ann"}, {1, "Baker", "Bob"}, {2, "Mine", "Cid"}},
       3},
      {"another table copied over in place",
       2,
       {{1000000, "Xu", "Xi"}, {1000001, "Yates", "Yan"}, {1000002, "Zorn", "Zed"}},
       1000003,
       3,
       {{1000000, "Xu", "Xi"},
        {1000001, "Yates", "Yan"},
        {1000002, "Zorn", "Zed"},
        {1000003, "Mine", "Cid"}},
       1000004},
      {"a shorter table copied over in place, another record in the edited slot",
       0,
       {{1000000, "Xu", "Xi"}, {1000001, "Yates", "Yan"}},
       1000002,
       2,
       {{1000000, "Xu", "Xi"}, {1000001, "Yates", "Yan"}, {1000002, "Mine", "Ann"}},
       1000003},
      {"record moved to another slot",
       2,
       {{0, "Able", "Ann"}, {2, "Cole", "Cid"}, {5, "Fox", "Fay"}},
       6,
       1,
       {{0, "Able", "Ann"}, {2, "Mine", "Cid"}, {5, "Fox", "Fay"}},
       6},
      {"cut to one record",
       2,
       {{0, "Able", "Ann"}},
       3,
       1,
       {{0, "Able", "Ann"}, {3, "Mine", "Cid"}},
       4},
      {"cut, then another copy appended",
       2,
       {{0, "Able", "Ann"}, {1, "Baker", "Bob"}, {3, "Theirs", ""}},
       4,
       3,
       {{0, "Able", "Ann"}, {1, "Baker", "Bob"}, {3, "Theirs", ""}, {4, "Mine", "Cid"}},
       5},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    WriteTable(Start, 3);
    auto Engine = OpenEngine();
    std::vector<uint8_t> Record;
    Read(*Engine, Case.Edited, Record);
    WriteTable(Case.Now, Case.Counter);
    SetLastName(Record, "Mine");
    int32_t Moved = -2;
    bool Switched = true;
    // A record that is gone becomes a new one when the user says so: the
    // first save refuses and writes nothing, the second saves it as new.
    const bool Gone = Case.Expected.size() != Case.Now.size();
    const TTableError First = Engine->Save(Record.data(), false, Case.Edited, Moved, Switched);
    if (Gone) {
      ASSERT_EQ(First, TTableError::RecordGone);
      EXPECT_EQ(SlotCount(), static_cast<int32_t>(Case.Now.size()));
      ASSERT_EQ(Engine->Save(Record.data(), true, Case.Edited, Moved, Switched), TTableError::None);
    } else {
      ASSERT_EQ(First, TTableError::None);
    }
    EXPECT_FALSE(Switched);
    EXPECT_EQ(Moved, Case.Moved);
    ASSERT_EQ(SlotCount(), static_cast<int32_t>(Case.Expected.size()));
    for (int32_t N = 0; N < SlotCount(); ++N) EXPECT_EQ(Slot(N), Case.Expected[N]) << "slot " << N;
    EXPECT_EQ(HeaderCounter(), Case.CounterAfter);
    // A later edit of the same record goes where it now is, in place.
    SetLastName(Record, "Mine again");
    const int32_t Now = Case.Moved >= 0 ? Case.Moved : Case.Edited;
    ASSERT_EQ(Engine->Save(Record.data(), false, Now, Moved, Switched), TTableError::None);
    EXPECT_EQ(Moved, -1);
    EXPECT_EQ(Slot(Now).LastName, "Mine again");
  }
}

// Counter as another tool or an older backup left it, or with IDs typed into
// the ID cells above it: the new record takes Counter when no record holds
// it, else the first number above Counter that none holds, and Counter
// becomes one more. The same whether the IDs were read ahead or at the save.
TEST_F(RecordIdsTest, NewRecordTakesCounterOrTheFirstNumberAboveItThatNoRecordHolds) {
  const std::vector<TNameRecord> Ids0To4 = {
      {0, "A", ""}, {1, "B", ""}, {4, "E", ""}, {2, "C", ""}, {3, "D", ""}};
  const struct {
    const char* Name;
    std::vector<TNameRecord> Records;
    int32_t Counter;
    std::vector<int32_t> NewIds;  // of new records in turn
  } Cases[] = {
      {"the largest ID typed into a cell",
       {{1, "A", ""}, {INT32_MAX, "B", ""}, {3, "C", ""}},
       4,
       {4, 5, 6}},
      {"Counter behind the IDs", Ids0To4, 2, {5, 6, 7}},
      {"held numbers between free ones",
       {{0, "A", ""}, {3, "D", ""}, {4, "E", ""}, {7, "H", ""}},
       2,
       {2, 5, 6, 8}},
      {"an ID typed just above Counter", {{0, "A", ""}, {6, "G", ""}, {5, "F", ""}}, 5, {7, 8}},
      {"negative Counter", Ids0To4, -7, {5, 6, 7}},
      {"negative Counter, empty table", {}, -7, {0, 1, 2}},
      {"Counter right", Ids0To4, 5, {5, 6, 7}},
      {"Counter ahead", Ids0To4, 40, {40, 41, 42}},
      {"empty table", {}, 0, {0, 1, 2}},
  };
  for (const int32_t AheadFrom : {0, 16384}) {
    for (const auto& Case : Cases) {
      SCOPED_TRACE(std::string(Case.Name) + (AheadFrom == 0 ? ", read ahead" : ", read at save"));
      WriteTable(Case.Records, Case.Counter);
      TEngineOptions Options;
      Options.LearnIdsAheadFrom = AheadFrom;
      auto Engine = OpenEngine(Options);
      for (const int32_t Id : Case.NewIds) {
        int32_t Moved = -1;
        ASSERT_EQ(SaveNewRecord(*Engine, Moved, "New " + std::to_string(Id)), TTableError::None);
        EXPECT_EQ(Slot(Moved), (TNameRecord{Id, "New " + std::to_string(Id), ""}));
        EXPECT_EQ(HeaderCounter(), Id + 1);
      }
    }
  }
}

// Imported records take a run of numbers no record holds, from Counter on.
TEST_F(RecordIdsTest, ImportedRecordsTakeTheFirstRunOfFreeNumbersFromCounterOn) {
  WriteTable({{0, "A", ""}, {3, "D", ""}, {6, "G", ""}}, 1);
  auto Engine = OpenEngine();
  const auto Source = [](int64_t, int32_t Count, int32_t FirstId, uint8_t* Out) {
    for (int32_t i = 0; i < Count; ++i) {
      const std::vector<uint8_t> Bytes = NameRecordBytes({FirstId + i, "Imported", ""});
      std::copy(Bytes.begin(), Bytes.end(), Out + static_cast<size_t>(i) * kNameRecordSize);
    }
  };
  const struct {
    int64_t Count;
    int32_t FirstId;
  } Imports[] = {{2, 1}, {3, 7}, {1, 10}};
  for (const auto& Import : Imports) {
    int32_t FirstSlot = -1;
    bool Cancelled = false;
    bool Switched = false;
    ASSERT_EQ(Engine->AppendRecords(Import.Count, Source, nullptr, FirstSlot, Cancelled, Switched),
              TTableError::None);
    for (int32_t i = 0; i < Import.Count; ++i)
      EXPECT_EQ(Slot(FirstSlot + i).Id, Import.FirstId + i);
    EXPECT_EQ(HeaderCounter(), Import.FirstId + Import.Count);
  }
}

// A window repaints while an import runs, and asks for the record count:
// records that are not all written yet, and that a cancel takes off again,
// are not counted. Once the append is done, they are.
TEST_F(RecordIdsTest, RecordCountLeavesOutTheRecordsOfAnUnfinishedImport) {
  WriteTable({{0, "A", ""}}, 1);
  auto Engine = OpenEngine();
  bool Failed = false;
  ASSERT_EQ(Engine->RecordCount(Failed), 1);
  struct TCountingProgress final : TStepProgress {
    TTableEngine* Engine;
    int64_t CancelAt;
    std::vector<int32_t> Counts;
    bool Step(int64_t Done, int64_t) override {
      bool Failed = false;
      Counts.push_back(Engine->RecordCount(Failed));
      return Done < CancelAt;
    }
  };
  const auto Source = [](int64_t, int32_t Count, int32_t FirstId, uint8_t* Out) {
    for (int32_t i = 0; i < Count; ++i) {
      const std::vector<uint8_t> Bytes = NameRecordBytes({FirstId + i, "Imported", ""});
      std::copy(Bytes.begin(), Bytes.end(), Out + static_cast<size_t>(i) * kNameRecordSize);
    }
  };
  for (const bool Cancel : {true, false}) {
    SCOPED_TRACE(Cancel ? "cancelled" : "finished");
    TCountingProgress Progress;
    Progress.Engine = Engine.get();
    Progress.CancelAt = Cancel ? 20000 : INT64_MAX;
    int32_t FirstSlot = -1;
    bool Cancelled = false;
    bool Switched = false;
    ASSERT_EQ(Engine->AppendRecords(30000, Source, &Progress, FirstSlot, Cancelled, Switched),
              TTableError::None);
    ASSERT_EQ(Cancelled, Cancel);
    ASSERT_GT(Progress.Counts.size(), 2u);
    for (const int32_t Count : Progress.Counts) EXPECT_EQ(Count, 1);
    EXPECT_EQ(Engine->RecordCount(Failed), Cancel ? 1 : 30001);
  }
}

// Once learned, the IDs follow what other copies append, also when one of
// them puts IDs behind a Counter that lags.
TEST_F(RecordIdsTest, NewRecordFollowsTheIdsOtherCopiesAppendedSinceItsLastOne) {
  WriteTable({{0, "A", ""}, {1, "B", ""}}, 2);
  auto Engine = OpenEngine();
  int32_t Moved = -1;
  ASSERT_EQ(SaveNewRecord(*Engine, Moved), TTableError::None);
  EXPECT_EQ(Slot(2).Id, 2);
  // Another tool appends IDs 3 and 4 and leaves Counter at 3.
  std::string Bytes = FileBytes();
  for (const int32_t Id : {3, 4}) {
    const std::vector<uint8_t> Theirs = NameRecordBytes({Id, "Theirs", ""});
    Bytes.append(Theirs.begin(), Theirs.end());
  }
  WriteFileBytes(TablePath(), Bytes);
  ASSERT_EQ(SaveNewRecord(*Engine, Moved), TTableError::None);
  EXPECT_EQ(Moved, 5);
  EXPECT_EQ(Slot(5).Id, 5);
  EXPECT_EQ(HeaderCounter(), 6);
}

// An ID this copy typed into a record, or another copy's appended after the
// IDs were learned, is stepped over too.
TEST_F(RecordIdsTest, NewRecordStepsOverAnIdThisCopySavedIntoAnIdCell) {
  WriteTable({{0, "A", ""}, {1, "B", ""}}, 2);
  auto Engine = OpenEngine();
  int32_t Moved = -1;
  ASSERT_EQ(SaveNewRecord(*Engine, Moved), TTableError::None);
  EXPECT_EQ(Slot(2).Id, 2);
  std::vector<uint8_t> Edited;
  Read(*Engine, 0, Edited);
  Edited = NameRecordBytes({3, "A", ""});
  bool Switched = false;
  ASSERT_EQ(Engine->Save(Edited.data(), false, 0, Moved, Switched), TTableError::None);
  ASSERT_EQ(Slot(0).Id, 3);
  ASSERT_EQ(SaveNewRecord(*Engine, Moved), TTableError::None);
  EXPECT_EQ(Slot(Moved).Id, 4);
}

// Watches the reads of many slots at once, which among the calls here only a
// read of the IDs makes, and can hold them until released.
class TSlotReadGate final : public TWrappingFileSystem {
 public:
  std::atomic<int> BulkReads{0};
  void Close() { FOpen = false; }
  void Open() {
    const std::lock_guard<std::mutex> Guard(FLock);
    FOpen = true;
    FOpened.notify_all();
  }

 private:
  class TFile final : public TForwardingFile {
   public:
    TFile(std::unique_ptr<TTableFile> Inner, TSlotReadGate& Gate)
        : TForwardingFile(std::move(Inner)), FGate(Gate) {}
    int32_t ReadAt(int64_t Offset, void* Buffer, int32_t Count) override {
      if (Offset >= HeaderSize && Count > kNameRecordSize) {
        std::unique_lock<std::mutex> Guard(FGate.FLock);
        FGate.FOpened.wait(Guard, [this] { return FGate.FOpen.load(); });
        ++FGate.BulkReads;
      }
      return TForwardingFile::ReadAt(Offset, Buffer, Count);
    }

   private:
    TSlotReadGate& FGate;
  };
  std::unique_ptr<TTableFile> Wrap(std::unique_ptr<TTableFile> File, const std::string&) override {
    return std::make_unique<TFile>(std::move(File), *this);
  }
  std::atomic<bool> FOpen{true};
  std::mutex FLock;
  std::condition_variable FOpened;
};

// A table large enough to be read in several pieces, with IDs a lagging
// Counter must step over.
std::vector<TNameRecord> ManyRecords() {
  std::vector<TNameRecord> Records;
  for (int32_t i = 0; i < 2000; ++i) Records.push_back({i, "R", ""});
  return Records;
}

// The IDs are read on a thread of their own from the open on: once that is
// done, the first new record reads no slot of the table to learn its ID.
TEST_F(RecordIdsTest, NewRecordAfterTheReadAheadEndedWaitsForNoReadOfTheTable) {
  WriteTable(ManyRecords(), 1990);
  TSlotReadGate Gate;
  TEngineOptions Options;
  Options.Files = &Gate;
  Options.LearnIdsAheadFrom = 0;
  auto Engine = OpenEngine(Options);
  const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (Gate.BulkReads < 4 && std::chrono::steady_clock::now() < Deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_EQ(Gate.BulkReads, 4);  // 2000 slots, 512 a read
  std::vector<uint8_t> Record(kNameRecordSize, 0);
  int32_t Moved = -1;
  bool Switched = false;
  ASSERT_EQ(Engine->Save(Record.data(), true, 0, Moved, Switched), TTableError::None);
  EXPECT_EQ(Gate.BulkReads, 4);
  EXPECT_EQ(Slot(Moved).Id, 2000);
}

// A new record saved before the read ahead ends waits for it, the wait spent
// as a wait for the lock is (the window keeps painting under a busy cursor),
// and then takes the right ID.
TEST_F(RecordIdsTest, NewRecordBeforeTheReadAheadEndedWaitsForIt) {
  WriteTable(ManyRecords(), 1990);
  TSlotReadGate Gate;
  Gate.Close();
  std::atomic<int> Waits{0};
  TEngineOptions Options;
  Options.Files = &Gate;
  Options.LearnIdsAheadFrom = 0;
  Options.AwaitLock = [&Waits](const std::function<bool()>& Take) {
    ++Waits;
    return Take();
  };
  auto Engine = OpenEngine(Options);
  Waits = 0;  // the open's own wait for the lock
  std::atomic<bool> Saved{false};
  int32_t Moved = -1;
  std::thread Save([&] {
    std::vector<uint8_t> Record(kNameRecordSize, 0);
    bool Switched = false;
    EXPECT_EQ(Engine->Save(Record.data(), true, 0, Moved, Switched), TTableError::None);
    Saved = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(Saved);
  EXPECT_EQ(Waits, 1);
  Gate.Open();
  Save.join();
  EXPECT_EQ(Slot(Moved).Id, 2000);
  EXPECT_EQ(HeaderCounter(), 2001);
}

// Another program (cp) writes a table over the file in place, front to back,
// without the lock: each look at the file's length finds a piece more of it
// written, or, once paused, finds it as it stands.
class TCopyInPlaceFileSystem final : public TWrappingFileSystem {
 public:
  TCopyInPlaceFileSystem(std::string Source, size_t Written, size_t Piece)
      : FSource(std::move(Source)), FWritten(Written), FPiece(Piece) {}
  bool Paused = true;
  // cp writes the rest of the table at once.
  void Finish(TTableFile& File) {
    File.WriteAt(static_cast<int64_t>(FWritten), FSource.data() + FWritten,
                 static_cast<int32_t>(FSource.size() - FWritten));
    FWritten = FSource.size();
  }

 private:
  class TFile final : public TForwardingFile {
   public:
    TFile(std::unique_ptr<TTableFile> Inner, TCopyInPlaceFileSystem& Fs)
        : TForwardingFile(std::move(Inner)), FFs(Fs) {}
    int64_t Size() override {
      if (!FFs.Paused && FFs.FWritten < FFs.FSource.size()) {
        const size_t Count = std::min(FFs.FPiece, FFs.FSource.size() - FFs.FWritten);
        Inner().WriteAt(static_cast<int64_t>(FFs.FWritten), FFs.FSource.data() + FFs.FWritten,
                        static_cast<int32_t>(Count));
        FFs.FWritten += Count;
      }
      return Inner().Size();
    }

   private:
    TCopyInPlaceFileSystem& FFs;
  };
  std::unique_ptr<TTableFile> Wrap(std::unique_ptr<TTableFile> File, const std::string&) override {
    return std::make_unique<TFile>(std::move(File), *this);
  }

  std::string FSource;
  size_t FWritten;
  size_t FPiece;
};

// The copied table was taken while others saved: its Counter (read first)
// is behind the IDs further on. A new record saved while cp has written the
// table up to the middle of slot 12 must neither go over the front of that
// record nor take an ID that cp is about to write: it waits for the file to
// stop growing and numbers from what it holds then, or fails when it never
// does. A table that stands still ends inside a slot only where a crash or
// another tool left a piece: that piece is written over as before.
TEST_F(RecordIdsTest, NewRecordNeverGoesOverNorRepeatsWhatCpIsStillWritingInPlace) {
  std::vector<TNameRecord> Copied;
  for (int32_t i = 0; i < 40; ++i) Copied.push_back({i, "C" + std::to_string(i), ""});
  const std::string Source = NameTableBytes(Copied, 10);
  const size_t Written = static_cast<size_t>(NameSlotOffset(12)) + 200;
  const struct {
    const char* Name;
    size_t Piece;  // bytes cp writes between two looks; 0: it has stopped
    bool Saved;
  } Cases[] = {
      {"cp finishes while the save waits", 4096, true},
      {"cp keeps writing a little at a time", 64, false},
      {"a piece that stays as it is", 0, true},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    WriteFileBytes(TablePath(), Source.substr(0, Written));
    TCopyInPlaceFileSystem Files(Source, Written, Case.Piece);
    auto Engine = OpenEngine(Files);
    ASSERT_TRUE(Engine);
    Files.Paused = Case.Piece == 0;
    std::vector<uint8_t> Record(kNameRecordSize, 0);
    SetLastName(Record, "Mine");
    int32_t Moved = -1;
    bool Switched = false;
    const TTableError Error = Engine->Save(Record.data(), true, 0, Moved, Switched);
    if (Case.Piece != 0) Files.Finish(*PosixFileSystem().OpenOrCreate(TablePath()));
    Files.OpenOrCreate(TablePath())->Size();
    const std::vector<TNameRecord> Slots = AllSlots();
    if (Case.Piece == 0) {
      // Nothing else writes: the piece of slot 12 is gone under the record.
      ASSERT_EQ(Error, TTableError::None);
      ASSERT_EQ(Slots.size(), 13u);
      EXPECT_EQ(Slots[12], (TNameRecord{12, "Mine", ""}));
      continue;
    }
    ASSERT_EQ(Error, Case.Saved ? TTableError::None : TTableError::WrittenUnlocked);
    ASSERT_EQ(Slots.size(), Case.Saved ? 41u : 40u);
    for (int32_t i = 0; i < 40; ++i)
      EXPECT_EQ(Slots[static_cast<size_t>(i)], Copied[static_cast<size_t>(i)]);
    if (Case.Saved) {
      EXPECT_EQ(Moved, 40);
      EXPECT_EQ(Slots[40], (TNameRecord{40, "Mine", ""}));
    }
  }
}

// The last ID a record can take is one below the largest 32-bit number, as
// Counter must still hold the next one. Past it, or with every number from
// Counter up held, the save is refused with a reason of its own, and the
// file stays as it was; a record holding the largest number uses up nothing.
TEST_F(RecordIdsTest, NewRecordIsRefusedWithItsReasonWhenTheNumbersAreUsedUp) {
  const struct {
    const char* Name;
    std::vector<TNameRecord> Records;
    int32_t Counter;
    std::vector<int32_t> SavedIds;  // of the new records that go through first
  } Cases[] = {
      {"Counter one below the largest", {{0, "A", ""}}, INT32_MAX - 1, {INT32_MAX - 1}},
      {"Counter at the largest", {{0, "A", ""}}, INT32_MAX, {}},
      {"every number above Counter held",
       {{INT32_MAX - 2, "A", ""}, {INT32_MAX - 1, "B", ""}},
       INT32_MAX - 3,
       {INT32_MAX - 3}},
      {"a record at the largest",
       {{INT32_MAX, "A", ""}},
       INT32_MAX - 2,
       {INT32_MAX - 2, INT32_MAX - 1}},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    WriteTable(Case.Records, Case.Counter);
    auto Engine = OpenEngine();
    for (const int32_t Id : Case.SavedIds) {
      std::vector<uint8_t> Record(kNameRecordSize, 0);
      int32_t Moved = -1;
      bool Switched = false;
      ASSERT_EQ(Engine->Save(Record.data(), true, 0, Moved, Switched), TTableError::None);
      EXPECT_EQ(Slot(Moved).Id, Id);
    }
    const std::string Before = FileBytes();
    std::vector<uint8_t> Record(kNameRecordSize, 0);
    SetLastName(Record, "One too many");
    int32_t Moved = -1;
    bool Switched = false;
    EXPECT_EQ(Engine->Save(Record.data(), true, 0, Moved, Switched), TTableError::IdsUsedUp);
    EXPECT_EQ(FileBytes(), Before);
    EXPECT_NE(std::string(TableErrorReason(TTableError::IdsUsedUp)), "");
  }
}

}  // namespace
