// What the engine takes for a table: a file that is none (a CSV file, a
// document, another program's data) is refused at the open, named with its
// reason, and left byte for byte as it was; a table of ours, with or without
// an unfinished save in its header, opens.
#include <sys/stat.h>

#include "EngineFixture.h"
#include "engine/TableCheck.h"

using TableCheckTest = TEngineTest;

namespace {

const std::vector<TNameRecord> kTwo = {{0, "Able", "Ann"}, {1, "Baker", "Bob"}};

// A table's bytes with Byte put at Offset.
std::string WithByte(std::string Bytes, size_t Offset, char Byte) {
  Bytes[Offset] = Byte;
  return Bytes;
}

}  // namespace

TEST_F(TableCheckTest, AFileThatIsNoTableIsRefusedWithItsReasonAndLeftAsItWas) {
  const std::string Table = NameTableBytes(kTwo, 2);
  std::string Csv = "LastName,FirstName\r\n";
  while (Csv.size() < 7000) Csv += "Miller,Anna\r\nSmith,John\r\n";
  const struct {
    const char* Name;
    std::string Bytes;
    const char* Reason;
  } Cases[] = {
      {"a CSV file", Csv, "holds text"},
      {"a short text file", "Miller,Anna\n", "holds text"},
      {"a short binary file", std::string(600, '\x01'), "shorter than a table's header"},
      {"a reserved header byte", WithByte(Table, 300, '\x07'), "bytes 4 to 511"},
      {"stray bytes where the save journal's entry goes", WithByte(Table, 700, '\x07'),
       "bytes 512 to 1020"},
      {"the first record's LastName claiming 200 characters",
       WithByte(Table, static_cast<size_t>(NameSlotOffset(0) + kLastNameOffset), '\xC8'),
       "record 1's LastName claims 200 characters, more than its 80"},
      {"the second record's FirstName claiming 81",
       WithByte(Table, static_cast<size_t>(NameSlotOffset(1) + kFirstNameOffset), '\x51'),
       "record 2's FirstName claims 81"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    WriteFileBytes(TablePath(), C.Bytes);
    TTableEngine Engine(PosixFileSystem(), std::chrono::milliseconds(2000));
    EXPECT_EQ(Engine.Open(TablePath(), NameShape), TTableError::NotATable);
    EXPECT_NE(Engine.NotATableReason().find(C.Reason), std::string::npos)
        << Engine.NotATableReason();
    EXPECT_FALSE(Engine.IsOpen());
    EXPECT_EQ(FileBytes(), C.Bytes);
  }
}

TEST_F(TableCheckTest, TablesOfOursOpenWithOrWithoutAnUnfinishedSave) {
  const struct {
    const char* Name;
    std::string Bytes;
  } Cases[] = {
      {"empty", ""},
      {"a header alone", NameHeaderBytes(0)},
      {"records", NameTableBytes(kTwo, 2)},
      {"a partial slot at the end", NameTableBytes(kTwo, 2) + std::string(100, 'x')},
      {"a record whose text ends in the bytes after the name",
       NameTableBytes({{0, std::string(80, 'L'), std::string(80, 'F')}}, 1)},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    WriteFileBytes(TablePath(), C.Bytes);
    TTableEngine Engine(PosixFileSystem(), std::chrono::milliseconds(2000));
    EXPECT_EQ(Engine.Open(TablePath(), NameShape), TTableError::None);
    EXPECT_EQ(Engine.NotATableReason(), "");
  }
  // An entry of ours in the header: the table is one, whatever recovery
  // then makes of the entry.
  WriteTableWithEntry(
      kTwo, 2, JournalEntryBytes(1, kNameRecordSize, 1, 0, 0, NameRecordBytes({1, "Mine", "Bob"})));
  TTableEngine Engine(PosixFileSystem(), std::chrono::milliseconds(2000));
  EXPECT_EQ(Engine.Open(TablePath(), NameShape), TTableError::None);
}

// A save made after another program put a file that is no table at the path
// is refused, and the file stays as that program left it.
TEST_F(TableCheckTest, ASaveIntoAFileRenamedOverThePathThatIsNoTableWritesNothing) {
  WriteTable(kTwo, 2);
  auto Engine = OpenEngine();
  const std::string Csv = "LastName,FirstName\nMiller,Anna\n" + std::string(2000, 'x');
  WriteFileBytes(FFolder + "/members.csv", Csv);
  ASSERT_EQ(::rename((FFolder + "/members.csv").c_str(), TablePath().c_str()), 0);
  EXPECT_EQ(SaveLastName(*Engine, 0, "Mine"), TTableError::NotATable);
  EXPECT_EQ(FileBytes(), Csv);
}

TEST_F(TableCheckTest, AFolderAPipeOrADeviceIsNoFileAndGetsNoHeader) {
  ASSERT_EQ(::mkdir((FFolder + "/folder").c_str(), 0700), 0);
  ASSERT_EQ(::mkfifo((FFolder + "/pipe").c_str(), 0600), 0);
  for (const std::string& Path :
       {FFolder + "/folder", FFolder + "/pipe", std::string("/dev/null")}) {
    SCOPED_TRACE(Path);
    TTableEngine Engine(PosixFileSystem(), std::chrono::milliseconds(2000));
    EXPECT_EQ(Engine.Open(Path, NameShape), TTableError::NotAFile);
  }
  EXPECT_EQ(TableErrorFromErrno(ENAMETOOLONG, true), TTableError::NameTooLong);
}
