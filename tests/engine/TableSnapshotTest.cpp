// The table as an export reads it: opened for reading only, never written,
// with what a recovery would make of an unfinished save worked out in memory.
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

#include "EngineFixture.h"
#include "engine/TableSnapshot.h"

namespace {

const std::vector<TNameRecord> kThree = {
    {0, "Able", "Ann"}, {1, "Baker", "Bob"}, {2, "Cole", "Cid"}};

// Every whole slot of the snapshot, as an export reads them.
std::vector<TNameRecord> SnapshotSlots(TTableFile& File) {
  std::vector<TNameRecord> Records;
  const int64_t Size = File.Size();
  std::vector<uint8_t> Record(kNameRecordSize);
  for (int64_t Offset = kNameHeaderSize; Offset + kNameRecordSize <= Size;
       Offset += kNameRecordSize) {
    EXPECT_EQ(File.ReadAt(Offset, Record.data(), kNameRecordSize), kNameRecordSize);
    Records.push_back(DecodeNameRecord(Record.data()));
  }
  return Records;
}

TTableSnapshot Snapshot(const std::string& Path) {
  return OpenTableSnapshot(PosixFileSystem(), Path, NameShape(), std::chrono::milliseconds(300));
}

}  // namespace

using TableSnapshotTest = TEngineTest;

// Each entry as recovery would finish it, the file unchanged.
TEST_F(TableSnapshotTest, ReadsTheTableAsARecoveryWouldLeaveItAndWritesNothing) {
  const struct {
    const char* Name;
    std::string Entry;
    std::vector<TNameRecord> Read;
    std::string Tail{};
  } Cases[] = {
      {"no entry", std::string(509, '\0'), kThree},
      {"an edit of the record with its ID",
       JournalEntryBytes(1, kNameRecordSize, 1, 0, 0, NameRecordBytes({1, "Mine", "Bob"})),
       {{0, "Able", "Ann"}, {1, "Mine", "Bob"}, {2, "Cole", "Cid"}}},
      {"a new record after the last, never written",
       JournalEntryBytes(2, kNameRecordSize, 3, 4, 0, NameRecordBytes({3, "New", "N"})),
       {{0, "Able", "Ann"}, {1, "Baker", "Bob"}, {2, "Cole", "Cid"}, {3, "New", "N"}}},
      {"a new record whose write was torn",
       JournalEntryBytes(2, kNameRecordSize, 3, 4, 0, NameRecordBytes({3, "New", "N"})),
       {{0, "Able", "Ann"}, {1, "Baker", "Bob"}, {2, "Cole", "Cid"}, {3, "New", "N"}},
       std::string(100, '\x03')},
      {"a bulk append cut short after the first record",
       JournalEntryBytes(3, kNameRecordSize, 0, 1, NameSlotOffset(1), {}),
       {{0, "Able", "Ann"}}},
      // A forged entry that fits cannot be told from an import's: what the
      // window's recovery would leave is read, and the table keeps its bytes.
      {"a bulk append from the first slot with Counter 0",
       JournalEntryBytes(3, kNameRecordSize, 0, 0, NameSlotOffset(0), {}),
       {}},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    WriteTableWithEntry(kThree, 3, C.Entry);
    if (!C.Tail.empty()) WriteFileBytes(TablePath(), FileBytes() + C.Tail);
    const std::string Before = FileBytes();
    TTableSnapshot Read = Snapshot(TablePath());
    ASSERT_EQ(Read.Error, TTableError::None);
    EXPECT_EQ(SnapshotSlots(*Read.File), C.Read);
    EXPECT_FALSE(Read.File->WriteAt(0, "x", 1));
    Read.File.reset();
    EXPECT_EQ(FileBytes(), Before);
  }
}

TEST_F(TableSnapshotTest, RefusesWhatItCannotKnowAndWhatIsNoTable) {
  const std::string Unfit = WriteTableWithEntry(
      kThree, 3, JournalEntryBytes(1, kNameRecordSize, 2, 0, 0, NameRecordBytes({7, "Se", "S"})));
  EXPECT_EQ(Snapshot(TablePath()).Error, TTableError::UnfinishedSave);
  EXPECT_EQ(FileBytes(), Unfit);

  WriteFileBytes(TablePath(), "LastName,FirstName\n" + std::string(2000, 'x'));
  const TTableSnapshot Text = Snapshot(TablePath());
  EXPECT_EQ(Text.Error, TTableError::NotATable);
  EXPECT_NE(Text.NotATable.find("text"), std::string::npos);
  EXPECT_EQ(Snapshot(FFolder + "/missing.dat").Error, TTableError::NoSuchFile);
  EXPECT_EQ(Snapshot(FFolder).Error, TTableError::NotAFile);
}

// A file the user may only read is read; an empty one stays empty.
TEST_F(TableSnapshotTest, AReadOnlyOrEmptyTableIsReadAsItIs) {
  WriteTable(kThree, 3);
  ASSERT_EQ(::chmod(TablePath().c_str(), 0444), 0);
  TTableSnapshot Read = Snapshot(TablePath());
  ASSERT_EQ(Read.Error, TTableError::None);
  EXPECT_EQ(SnapshotSlots(*Read.File), kThree);

  ::unlink(TablePath().c_str());
  WriteFileBytes(TablePath(), "");
  Read = Snapshot(TablePath());
  ASSERT_EQ(Read.Error, TTableError::None);
  EXPECT_EQ(Read.File->Size(), 0);
  EXPECT_EQ(FileSize(), 0);
}

// A save holding the lock keeps the snapshot waiting, and past the wait the
// snapshot gives up rather than read a table half written.
TEST_F(TableSnapshotTest, WaitsForTheSaveThatHoldsTheLock) {
  WriteTable(kThree, 3);
  std::unique_ptr<TTableFile> Saving = PosixFileSystem().OpenOrCreate(TablePath());
  ASSERT_TRUE(Saving->Lock());
  EXPECT_EQ(Snapshot(TablePath()).Error, TTableError::LockHeld);
  std::thread Release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    Saving->Unlock();
  });
  EXPECT_EQ(Snapshot(TablePath()).Error, TTableError::None);
  Release.join();
}
