// What a copy that does not hold the lock sees of another copy's import: its
// records count, and are exported, once the import finished; while it runs,
// and after a crash cut it short until a save takes it back, the table is
// what the last finished change left.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "EngineFixture.h"
#include "exchange/CsvExport.h"

namespace {

const std::vector<TNameRecord> kThree = {{0, "Ann", "A"}, {1, "Bob", "B"}, {2, "Cid", "C"}};

void PutImported(int64_t, int32_t Count, int32_t FirstId, uint8_t* Out) {
  for (int32_t i = 0; i < Count; ++i) {
    const std::vector<uint8_t> Bytes = NameRecordBytes({FirstId + i, "Imported", ""});
    std::copy(Bytes.begin(), Bytes.end(), Out + static_cast<size_t>(i) * kNameRecordSize);
  }
}

}  // namespace

class UnfinishedImportTest : public TEngineTest {
 public:
  int32_t Count(TTableEngine& Engine) {
    bool Failed = false;
    const int32_t Records = Engine.RecordCount(Failed);
    EXPECT_FALSE(Failed);
    return Records;
  }
  // The rows a CSV export of Engine's table writes, the header row left out.
  int64_t ExportedRows(TTableEngine& Engine) {
    TNameLayout Layout;
    EXPECT_TRUE(NameLayoutOf(Engine.Codec(), Layout));
    const std::string Path = FFolder + "/names.csv";
    const TCsvExportResult Result =
        ExportCsv(*Engine.File(), std::nullopt, PosixOutputFiles(), Path, nullptr, Layout);
    EXPECT_EQ(Result.Status, TCsvExportStatus::Done);
    std::ifstream In(Path, std::ios::binary);
    const std::string Text((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
    return std::count(Text.begin(), Text.end(), '\n') - 1;
  }
};

// Another copy's import has written its records and not yet said it is done:
// this copy counts and exports the three records from before, and all of
// them once the import finished.
TEST_F(UnfinishedImportTest, AnotherCopysImportUnderWayIsNeitherCountedNorExported) {
  WriteTable(kThree, 3);
  auto Window = OpenEngine();
  auto Importer = OpenEngine();
  ASSERT_EQ(Count(*Window), 3);
  struct TWatch final : TStepProgress {
    UnfinishedImportTest* Test;
    TTableEngine* Window;
    std::vector<int32_t> Counts;
    std::vector<int64_t> Rows;
    bool Step(int64_t Done, int64_t) override {
      if (Done == 0) return true;
      Counts.push_back(Test->Count(*Window));
      Rows.push_back(Test->ExportedRows(*Window));
      return true;
    }
  } Watch;
  Watch.Test = this;
  Watch.Window = Window.get();
  int32_t FirstSlot = -1;
  bool Cancelled = false;
  bool Switched = false;
  ASSERT_EQ(Importer->AppendRecords(20000, PutImported, &Watch, FirstSlot, Cancelled, Switched),
            TTableError::None);
  ASSERT_GE(Watch.Counts.size(), 2u);
  for (size_t i = 0; i < Watch.Counts.size(); ++i) {
    EXPECT_EQ(Watch.Counts[i], 3) << "step " << i;
    EXPECT_EQ(Watch.Rows[i], 3) << "step " << i;
  }
  EXPECT_EQ(Count(*Window), 20003);
  EXPECT_EQ(ExportedRows(*Window), 20003);
}

// A copy that was killed in the middle of its import leaves its entry and
// its records. A copy open before that counts and exports what the table
// held before the import, also after the next save took the import back;
// an entry that does not begin on a slot's edge is no import of this table's
// and hides nothing.
TEST_F(UnfinishedImportTest, AnImportACrashCutShortIsNotCountedBeforeOrAfterItIsTakenBack) {
  const std::vector<TNameRecord> WithImport = {
      kThree[0], kThree[1], kThree[2], {3, "Imported", ""}, {4, "Imported", ""}};
  const struct {
    const char* Name;
    int64_t Start;
    int32_t Seen;
  } Cases[] = {
      {"on the slot after the last", SlotOffset(3, kNameRecordSize), 3},
      {"off a slot's edge", SlotOffset(3, kNameRecordSize) + 1, 5},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    WriteTable(kThree, 3);
    auto Window = OpenEngine();
    WriteTableWithEntry(WithImport, 5, JournalEntryBytes(3, kNameRecordSize, 0, 3, Case.Start, {}));
    EXPECT_EQ(Count(*Window), Case.Seen);
    EXPECT_EQ(ExportedRows(*Window), Case.Seen);
    if (Case.Seen != 3) continue;
    ASSERT_EQ(SaveLastName(*Window, 1, "Edited"), TTableError::None);
    EXPECT_EQ(SlotCount(), 3);
    EXPECT_EQ(Count(*Window), 3);
    EXPECT_EQ(Slot(1).LastName, "Edited");
  }
}
