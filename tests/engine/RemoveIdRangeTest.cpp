// Taking an import or a new record off by its IDs and putting it back, as
// Undo and Redo do: one rewrite that leaves the other records in order and
// Counter as it was, the records' bytes as the table held them, the same IDs
// on the way back, a refusal that writes nothing, and a power cut at any
// step that leaves the table before or after.
#include <set>
#include <string>
#include <vector>

#include "engine/EngineFixture.h"
#include "support/TPowerCutFileSystem.h"

namespace {

class RemoveIdRangeTest : public TEngineTest {
 protected:
  // Five records of the table, then an import of three (IDs 5 to 7).
  const std::vector<TNameRecord> kTable = {
      {0, "Able", "Ann"},  {1, "Baker", "Bob"}, {2, "Carter", "Cy"}, {3, "Dunn", "Di"},
      {4, "Evans", "Eve"}, {5, "Fox", "Fay"},   {6, "Gale", "Gus"},  {7, "Hart", "Hal"}};

  struct TTaken {
    std::vector<TNameRecord> Records;
    TTableEngine::TRecordSink Sink() {
      return [this](const uint8_t* Bytes, int32_t Count) {
        for (int32_t i = 0; i < Count; ++i)
          Records.push_back(DecodeNameRecord(Bytes + static_cast<size_t>(i) * kNameRecordSize));
        return true;
      };
    }
  };
  static TTableError Remove(TTableEngine& Engine, int32_t FirstId, int32_t Count, TTaken& Taken,
                            int32_t& Removed) {
    bool Switched = false;
    return Engine.RemoveIdRange(FirstId, Count, Taken.Sink(), nullptr, Removed, Switched);
  }
  static TTableError PutBack(TTableEngine& Engine, const std::vector<TNameRecord>& Records,
                             int32_t& FirstSlot, bool SourceFails = false) {
    bool Switched = false;
    return Engine.PutBackRecords(
        static_cast<int64_t>(Records.size()),
        [&](int64_t First, int32_t Count, uint8_t* Out) {
          if (SourceFails) return false;
          for (int32_t i = 0; i < Count; ++i) {
            const std::vector<uint8_t> Bytes =
                NameRecordBytes(Records[static_cast<size_t>(First + i)]);
            std::copy(Bytes.begin(), Bytes.end(), Out + static_cast<size_t>(i) * kNameRecordSize);
          }
          return true;
        },
        FirstSlot, Switched);
  }
  static std::vector<TNameRecord> Part(const std::vector<TNameRecord>& All, size_t From,
                                       size_t To) {
    return {All.begin() + static_cast<ptrdiff_t>(From), All.begin() + static_cast<ptrdiff_t>(To)};
  }
};

// The range's records go wherever they stand now, the others keep their
// order; Taken gets each one as the table holds it, another copy's edit
// included, so that a redo puts back what was there.
TEST_F(RemoveIdRangeTest, RemovalTakesTheRangesRecordsOffAsTheTableHoldsThem) {
  std::vector<TNameRecord> Table = kTable;
  Table[6].LastName = "Edited elsewhere";
  std::swap(Table[2], Table[6]);  // another program moved one of them forward
  WriteTable(Table, 8);
  auto Engine = OpenEngine();
  TTaken Taken;
  int32_t Removed = 0;
  ASSERT_EQ(Remove(*Engine, 5, 3, Taken, Removed), TTableError::None);
  EXPECT_EQ(Removed, 3);
  EXPECT_EQ(Taken.Records, (std::vector<TNameRecord>{Table[2], Table[5], Table[7]}));
  EXPECT_EQ(AllSlots(),
            (std::vector<TNameRecord>{Table[0], Table[1], Table[3], Table[4], Table[6]}));
  EXPECT_EQ(HeaderCounter(), 8);
  bool Failed = false;
  EXPECT_EQ(Engine->RecordCount(Failed), 5);
}

// With what this copy saved into them: a record another copy changed since
// stays and is named, one this copy no longer counts as its own (kept by an
// earlier undo) stays unnamed, the rest go; when none is left to take, the
// table is left byte for byte.
TEST_F(RemoveIdRangeTest, RemovalKeepsTheRecordsAnotherCopyChangedSinceThisCopySavedThem) {
  const auto Edited = [&](std::vector<int> Which) {
    std::vector<TNameRecord> Table = kTable;
    for (const int i : Which) Table[static_cast<size_t>(i)].FirstName = "Changed";
    return Table;
  };
  const struct {
    const char* Name;
    std::vector<TNameRecord> OnDisk;
    std::vector<int32_t> Noted;  // the IDs this copy saved as kTable holds them
    TTableError Expected;
    std::vector<int32_t> Left;
    std::vector<int32_t> Changed;
  } Cases[] = {
      {"none changed", kTable, {5, 6, 7}, TTableError::None, {0, 1, 2, 3, 4}, {}},
      {"one changed", Edited({6}), {5, 6, 7}, TTableError::None, {0, 1, 2, 3, 4, 6}, {6}},
      {"one not this copy's", Edited({6}), {5, 7}, TTableError::None, {0, 1, 2, 3, 4, 6}, {}},
      {"all changed",
       Edited({5, 6, 7}),
       {5, 6, 7},
       TTableError::RecordChanged,
       {0, 1, 2, 3, 4, 5, 6, 7},
       {5, 6, 7}},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    WriteTable(Case.OnDisk, 8);
    const std::string Before = FileBytes();
    auto Engine = OpenEngine();
    TRecordPrints Saved(5, 3);
    for (const int32_t Id : Case.Noted)
      Saved.Note(Engine->Codec(), NameRecordBytes(kTable[static_cast<size_t>(Id)]).data());
    TTaken Taken;
    int32_t Removed = 0;
    bool Switched = false;
    std::vector<int32_t> Changed = {99};
    EXPECT_EQ(Engine->RemoveIdRange(5, 3, Taken.Sink(), nullptr, Removed, Switched, nullptr, &Saved,
                                    &Changed),
              Case.Expected);
    EXPECT_EQ(Changed, Case.Changed);
    std::vector<int32_t> Left;
    for (const TNameRecord& Record : AllSlots()) Left.push_back(Record.Id);
    EXPECT_EQ(Left, Case.Left);
    if (Case.Expected != TTableError::None) {
      EXPECT_EQ(FileBytes(), Before);
    }
  }
}

TEST_F(RemoveIdRangeTest, RemovalThatFindsNoneOfItsRecordsWritesNothing) {
  WriteTable(Part(kTable, 0, 5), 8);
  const std::string Before = FileBytes();
  auto Engine = OpenEngine();
  TTaken Taken;
  int32_t Removed = -1;
  EXPECT_EQ(Remove(*Engine, 5, 3, Taken, Removed), TTableError::RecordChanged);
  EXPECT_EQ(Removed, 0);
  EXPECT_EQ(FileBytes(), Before);
}

// Back at the end with their own IDs; Counter moves past them only where it
// lags, so that no number is handed out twice.
TEST_F(RemoveIdRangeTest, PutBackRestoresTheRecordsWithTheirIdsAtTheEnd) {
  for (const int32_t Counter : {8, 3}) {
    SCOPED_TRACE(Counter);
    WriteTable(Part(kTable, 0, 5), Counter);
    auto Engine = OpenEngine();
    int32_t FirstSlot = -1;
    ASSERT_EQ(PutBack(*Engine, Part(kTable, 5, 8), FirstSlot), TTableError::None);
    EXPECT_EQ(FirstSlot, 5);
    EXPECT_EQ(AllSlots(), kTable);
    EXPECT_EQ(HeaderCounter(), 8);
  }
}

// One ID of the records put back is in the table already (another copy's
// record, or the same record twice), or the records kept cannot be read:
// nothing is written.
TEST_F(RemoveIdRangeTest, PutBackIsRefusedWhenAnIdIsTakenOrTheRecordsCannotBeHad) {
  const struct {
    const char* Name;
    std::vector<TNameRecord> Records;
    bool SourceFails;
    TTableError Expected;
  } Cases[] = {
      {"an ID in the table", {{5, "Fox", "Fay"}, {3, "Dunn", "Di"}}, false, TTableError::IdTaken},
      {"an ID twice among them",
       {{5, "Fox", "Fay"}, {5, "Fox", "Fay"}},
       false,
       TTableError::IdTaken},
      {"the records kept unreadable", {{5, "Fox", "Fay"}}, true, TTableError::IoError},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    WriteTable(Part(kTable, 0, 5), 5);
    const std::string Before = FileBytes();
    auto Engine = OpenEngine();
    int32_t FirstSlot = -1;
    EXPECT_EQ(PutBack(*Engine, C.Records, FirstSlot, C.SourceFails), C.Expected);
    EXPECT_EQ(FileBytes(), Before);
  }
}

}  // namespace

namespace {

// A fresh engine opens State, as a copy of the program does after the power
// comes back; the file it leaves.
std::string Reopened(const std::string& Path, const std::string& State) {
  TPowerCutFileSystem Disk;
  Disk.Place(Path, State);
  TTableEngine Engine(Disk, std::chrono::milliseconds(0));
  EXPECT_EQ(Engine.Open(Path, NameShape), TTableError::None);
  return Disk.Bytes(Path);
}

// A cut after any write, flush or rename of a removal or a put-back leaves,
// once the table is opened again, the table before or after, byte for byte.
TEST(RemoveIdRangePowerCutTest, ACutAtAnyStepLeavesTheTableBeforeOrAfter) {
  const std::string Path = "/t/MyInfo.dat";
  std::vector<TNameRecord> All;
  for (int32_t Id = 0; Id < 6; ++Id) All.push_back({Id, "N" + std::to_string(Id), "F"});
  const std::vector<TNameRecord> Kept(All.begin(), All.begin() + 3);
  const std::vector<TNameRecord> Range(All.begin() + 3, All.end());
  const std::string With = NameTableBytes(All, 6);
  const std::string Without = NameTableBytes(Kept, 6);
  for (const bool Put : {false, true}) {
    SCOPED_TRACE(Put ? "put back" : "remove");
    const std::string& From = Put ? Without : With;
    const std::string& To = Put ? With : Without;
    TPowerCutFileSystem Fs;
    Fs.Place(Path, From);
    TTableEngine Engine(Fs, std::chrono::milliseconds(100));
    ASSERT_EQ(Engine.Open(Path, NameShape), TTableError::None);
    const size_t Start = Fs.AllOperationCount();
    bool Switched = false;
    if (Put) {
      int32_t FirstSlot = -1;
      ASSERT_EQ(Engine.PutBackRecords(
                    3,
                    [&](int64_t First, int32_t Count, uint8_t* Out) {
                      for (int32_t i = 0; i < Count; ++i) {
                        const auto Bytes = NameRecordBytes(Range[static_cast<size_t>(First + i)]);
                        std::copy(Bytes.begin(), Bytes.end(),
                                  Out + static_cast<size_t>(i) * kNameRecordSize);
                      }
                      return true;
                    },
                    FirstSlot, Switched),
                TTableError::None);
    } else {
      int32_t Removed = 0;
      ASSERT_EQ(Engine.RemoveIdRange(
                    3, 3, [](const uint8_t*, int32_t) { return true; }, nullptr, Removed, Switched),
                TTableError::None);
    }
    ASSERT_EQ(Fs.Bytes(Path), To);
    std::set<std::string> Checked;
    for (size_t Cut = Start; Cut <= Fs.AllOperationCount(); ++Cut) {
      ASSERT_TRUE(Fs.ForEachNamedCutState(Path, Cut, [&](const std::string& State) {
        if (!Checked.insert(State).second) return true;
        const std::string Now = Reopened(Path, State);
        EXPECT_TRUE(Now == From || Now == To) << "cut after operation " << Cut;
        return !::testing::Test::HasFailure();
      }));
    }
  }
}

}  // namespace
