// Saves that go by a record's ID: an edit lands in the record that holds its
// ID wherever another program moved it, or becomes a new record when none
// does; a new record's ID is above every ID in the file, whatever Counter
// says, and is refused, not wrapped, when the numbers are used up. Real files:
// another program writes the table in place, as cp does, keeping the inode.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/EngineFixture.h"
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

// Counter as another tool or an older backup left it: the new record takes
// one more than the highest ID when that is larger, and a right Counter is
// used as it stands.
TEST_F(RecordIdsTest, NewRecordTakesTheLargerOfCounterAndOneAboveTheHighestId) {
  const std::vector<TNameRecord> Ids0To4 = {
      {0, "A", ""}, {1, "B", ""}, {4, "E", ""}, {2, "C", ""}, {3, "D", ""}};
  const struct {
    const char* Name;
    std::vector<TNameRecord> Records;
    int32_t Counter;
    std::vector<int32_t> NewIds;  // of three new records in turn
  } Cases[] = {
      {"Counter behind the IDs", Ids0To4, 2, {5, 6, 7}},
      {"negative Counter", Ids0To4, -7, {5, 6, 7}},
      {"negative Counter, empty table", {}, -7, {0, 1, 2}},
      {"Counter right", Ids0To4, 5, {5, 6, 7}},
      {"Counter ahead", Ids0To4, 40, {40, 41, 42}},
      {"empty table", {}, 0, {0, 1, 2}},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    WriteTable(Case.Records, Case.Counter);
    auto Engine = OpenEngine();
    for (const int32_t Id : Case.NewIds) {
      std::vector<uint8_t> Record(kNameRecordSize, 0);
      SetLastName(Record, "New " + std::to_string(Id));
      int32_t Moved = -1;
      bool Switched = false;
      ASSERT_EQ(Engine->Save(Record.data(), true, 0, Moved, Switched), TTableError::None);
      EXPECT_EQ(Slot(Moved), (TNameRecord{Id, "New " + std::to_string(Id), ""}));
      EXPECT_EQ(HeaderCounter(), Id + 1);
    }
  }
}

// Once learned, the highest ID follows what other copies append, also when
// one of them puts a higher ID behind a Counter that lags.
TEST_F(RecordIdsTest, NewRecordFollowsTheIdsOtherCopiesAppendedSinceItsLastOne) {
  WriteTable({{0, "A", ""}, {1, "B", ""}}, 2);
  auto Engine = OpenEngine();
  std::vector<uint8_t> Record(kNameRecordSize, 0);
  int32_t Moved = -1;
  bool Switched = false;
  ASSERT_EQ(Engine->Save(Record.data(), true, 0, Moved, Switched), TTableError::None);
  EXPECT_EQ(Slot(2).Id, 2);
  // Another tool appends ID 50 and leaves Counter at 3.
  std::string Bytes = FileBytes();
  const std::vector<uint8_t> Theirs = NameRecordBytes({50, "Theirs", ""});
  Bytes.append(Theirs.begin(), Theirs.end());
  WriteFileBytes(TablePath(), Bytes);
  std::vector<uint8_t> Next(kNameRecordSize, 0);
  ASSERT_EQ(Engine->Save(Next.data(), true, 0, Moved, Switched), TTableError::None);
  EXPECT_EQ(Moved, 4);
  EXPECT_EQ(Slot(4).Id, 51);
  EXPECT_EQ(HeaderCounter(), 52);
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
    ASSERT_EQ(Error, Case.Saved ? TTableError::None : TTableError::IoError);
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
// Counter must still hold the next one. Past it the save is refused with a
// reason of its own, and the file stays as it was.
TEST_F(RecordIdsTest, NewRecordIsRefusedWithItsReasonWhenTheNumbersAreUsedUp) {
  const struct {
    const char* Name;
    std::vector<TNameRecord> Records;
    int32_t Counter;
    int Saved;  // new records that go through before the refusal
  } Cases[] = {
      {"Counter one below the largest", {{0, "A", ""}}, INT32_MAX - 1, 1},
      {"Counter at the largest", {{0, "A", ""}}, INT32_MAX, 0},
      {"an ID at the largest", {{INT32_MAX, "A", ""}}, 5, 0},
      {"an ID one below the largest", {{INT32_MAX - 1, "A", ""}}, 5, 0},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    WriteTable(Case.Records, Case.Counter);
    auto Engine = OpenEngine();
    for (int i = 0; i < Case.Saved; ++i) {
      std::vector<uint8_t> Record(kNameRecordSize, 0);
      int32_t Moved = -1;
      bool Switched = false;
      ASSERT_EQ(Engine->Save(Record.data(), true, 0, Moved, Switched), TTableError::None);
      EXPECT_EQ(Slot(Moved).Id, INT32_MAX - 1);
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
