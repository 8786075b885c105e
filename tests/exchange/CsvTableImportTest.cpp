// A CSV import into the open table: the names arrive in the file's order with
// new IDs from Counter, a refused file, a failed write or a cancel leaves the
// table as it was, and a power cut at any instant leaves none of the records
// or all of them.
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "EngineFixture.h"
#include "engine/TSaveJournal.h"
#include "exchange/CsvExport.h"
#include "exchange/CsvTableImport.h"
#include "support/TPowerCutFileSystem.h"

namespace {

// The table's records, read back independently of the engine.
std::vector<TNameRecord> RecordsOf(const std::string& File) {
  std::vector<TNameRecord> Records;
  // Slots follow the header without gaps. The bound takes whole records only, so a tail shorter
  // than a record is ignored and a file with nothing past its header gives an empty list.
  for (size_t At = kNameHeaderSize; At + kNameRecordSize <= File.size(); At += kNameRecordSize)
    Records.push_back(DecodeNameRecord(reinterpret_cast<const uint8_t*>(File.data() + At)));
  return Records;
}

// The counter is the first four bytes of the file, which must be at least that long. It holds the
// ID the next new record gets.
int32_t CounterOf(const std::string& File) {
  return LittleEndian32(reinterpret_cast<const uint8_t*>(File.data()));
}

// Cancels at the Nth call, counted from 1, and would answer true again after it, so the code under
// test has to stop at the first false. The count is not reset: use a new object for each import.
class TCancelAt final : public TStepProgress {
 public:
  explicit TCancelAt(int Nth) : FNth(Nth) {}
  bool Step(int64_t, int64_t) override { return ++FSteps != FNth; }

 private:
  int FNth;
  int FSteps = 0;
};

class CsvTableImportTest : public TEngineTest {
 protected:
  // Opens an engine for this one import and closes it on return, so the tests then read the file
  // with no engine of this call holding it.
  TCsvTableImport Import(const std::string& Csv, TFileSystem& Files = PosixFileSystem(),
                         TStepProgress* Progress = nullptr) {
    auto Engine = OpenEngine(Files);
    return ImportCsvNames(*Engine, Csv, Progress);
  }
};

TEST_F(CsvTableImportTest, ExportThenImportIntoAnEmptyTableGivesTheSameNamesInOrderWithNewIds) {
  const std::string Longest(80, 'L');
  const std::vector<TNameRecord> Records = {
      {40, "Smith, Jr.", "John"},
      {12, "O\"Brien", "\"Pat\""},
      {7, "M\xFCller", "Ren\xE9\x80"},
      {99, Longest, std::string(80, '\xE9')},
      {3, " Blank ", ""},
      {5, "Semi;colon", "Tab\\t"},
  };
  WriteTable(Records, 100);
  const std::string Csv = FFolder + "/names.csv";
  {
    // The inner block closes the table before WriteTable replaces its contents below.
    auto Table = PosixFileSystem().OpenOrCreate(TablePath());
    ASSERT_EQ(ExportCsv(*Table, std::nullopt, PosixOutputFiles(), Csv).Status,
              TCsvExportStatus::Done);
  }
  // Empties the table and sets the counter to 7. The imported IDs must start there, neither at the
  // old counter of 100 nor with the 40, 12, 7 of the exported records.
  WriteTable({}, 7);
  const TCsvTableImport Done = Import(FileBytes(Csv));
  ASSERT_TRUE(Done.Ok()) << CsvProblemText(Done.Read.Problem) << " at " << Done.Read.Line << ":"
                         << Done.Read.Column << ", " << TableErrorReason(Done.Error);
  EXPECT_EQ(Done.Count(), 6);
  EXPECT_EQ(Done.FirstSlot, 0);

  std::vector<TNameRecord> Expected = Records;
  for (size_t i = 0; i < Expected.size(); ++i) Expected[i].Id = 7 + static_cast<int32_t>(i);
  EXPECT_EQ(RecordsOf(FileBytes()), Expected);
  // Six records took the IDs 7 to 12, so the next one is 13.
  EXPECT_EQ(HeaderCounter(), 13);
}

TEST_F(CsvTableImportTest, ASpreadsheetSavedFileAppendsAfterTheRecordsThere) {
  WriteTable({{0, "Kept", "One"}}, 1);
  // The columns stand in another order than the table's, and the ID column, with 9 in one row and
  // nothing in the other, is ignored: the new records get 1 and 2 from the counter.
  const TCsvTableImport Done = Import(
      "\xEF\xBB\xBF\"FirstName\",\"LastName\",\"ID\"\r\n\"Ann\",\"Lee\",\"9\"\r\n"
      "\"Bo\",\"D\xC3\xBCrr\",\"\"\r\n");
  ASSERT_TRUE(Done.Ok()) << CsvProblemText(Done.Read.Problem) << " at " << Done.Read.Line << ":"
                         << Done.Read.Column << ", " << TableErrorReason(Done.Error);
  EXPECT_EQ(
      RecordsOf(FileBytes()),
      (std::vector<TNameRecord>{{0, "Kept", "One"}, {1, "Lee", "Ann"}, {2, "D\xFCrr", "Bo"}}));
  EXPECT_EQ(HeaderCounter(), 3);
}

struct TBadFile {
  const char* Name;
  std::string Csv;
  TCsvProblem Problem;
  int64_t Line;
  int32_t Column;
};

TEST_F(CsvTableImportTest, EachBadFileIsRefusedWithItsPlaceAndLeavesTheTableUnchanged) {
  // Each file begins with the good row Lee,Ann, so an import that wrote rows as it read them would
  // leave that one behind and fail the comparison of bytes.
  const TBadFile kFiles[] = {
      {"unbalanced quote", "Lee,Ann\n\"Open,Bo\nX,Y\n", TCsvProblem::UnclosedQuote, 2, 1},
      {"wrong field count", "Lee,Ann\nBo,Di,Extra\n", TCsvProblem::WrongFieldCount, 2, 3},
      {"unstorable character", "Lee,Ann\nKo,\xC5\x81ukasz\n", TCsvProblem::UnstorableCharacter, 2,
       2},
      {"name too long", "Lee,Ann\n" + std::string(81, 'x') + ",Bo\n", TCsvProblem::NameTooLong, 2,
       1},
      {"tab", "Lee,Ann\n\"Tab\tbed\",Bo\n", TCsvProblem::LineBreakOrTab, 2, 1},
  };
  WriteTable({{0, "Kept", "One"}}, 1);
  const std::string Before = FileBytes();
  for (const TBadFile& File : kFiles) {
    const TCsvTableImport Done = Import(File.Csv);
    EXPECT_FALSE(Done.Ok()) << File.Name;
    EXPECT_EQ(Done.Read.Problem, File.Problem) << File.Name;
    EXPECT_EQ(Done.Read.Line, File.Line) << File.Name;
    EXPECT_EQ(Done.Read.Column, File.Column) << File.Name;
    EXPECT_EQ(FileBytes(), Before) << File.Name;
  }
}

TEST_F(CsvTableImportTest, MoreRowsThanTheTableHasRoomForAreRefusedAndNothingIsWritten) {
  // A table two records short of full, its slots a sparse file.
  WriteTable({}, 5);
  // Growing the file to the offset of slot kMaxRecords - 2 makes all slots before it count as
  // records, without writing them.
  std::filesystem::resize_file(TablePath(), NameSlotOffset(NameTable::kMaxRecords - 2));
  const TCsvTableImport Done = Import("A,a\nB,b\nC,c\n");
  EXPECT_EQ(Done.Read.Problem, TCsvProblem::TooManyRows);
  EXPECT_EQ(Done.Read.Line, 3);
  EXPECT_EQ(static_cast<int64_t>(std::filesystem::file_size(TablePath())),
            NameSlotOffset(NameTable::kMaxRecords - 2));
  // Only the four counter bytes are read here, since the file is far too long to compare as a
  // whole.
  std::ifstream Header(TablePath(), std::ios::binary);
  uint8_t Counter[4] = {};
  Header.read(reinterpret_cast<char*>(Counter), 4);
  EXPECT_EQ(LittleEndian32(Counter), 5);

  EXPECT_TRUE(Import("A,a\nB,b\n").Ok()) << "two rows still fit";
  std::filesystem::remove(TablePath());
}

TEST_F(CsvTableImportTest, AnAppendWhoseIdsWouldPassTheLargestNumberIsRefused) {
  // Two rows would take the IDs INT32_MAX - 1 and INT32_MAX and leave the counter one past the
  // largest number. One row takes INT32_MAX - 1 and leaves the counter at INT32_MAX, which still
  // fits.
  WriteTable({{0, "Kept", "One"}}, INT32_MAX - 1);
  const std::string Before = FileBytes();
  const TCsvTableImport Done = Import("A,a\nB,b\n");
  // The file itself reads well, so the refusal comes from the append and is found in Error, not in
  // Read.Problem.
  EXPECT_EQ(Done.Error, TTableError::TableFull);
  EXPECT_EQ(FileBytes(), Before);
  EXPECT_TRUE(Import("A,a\n").Ok()) << "one more number is left";
  EXPECT_EQ(HeaderCounter(), INT32_MAX);
}

TEST_F(CsvTableImportTest, AFailedWriteOrACancelLeavesTheTableAsItWas) {
  WriteTable({{0, "Kept", "One"}}, 1);
  const std::string Before = FileBytes();
  std::string Csv;
  for (int i = 0; i < 20000; ++i) Csv += "Name" + std::to_string(i) + ",First\n";

  TErrnoFileSystem Full;
  auto Engine = OpenEngine(Full);
  // Set after the engine is open, so that the failure meets the import's writes and not the
  // opening.
  Full.Fail(TErrnoFileSystem::TCall::Write, ENOSPC);
  EXPECT_EQ(ImportCsvNames(*Engine, Csv).Error, TTableError::NoSpace);
  Engine.reset();
  EXPECT_EQ(FileBytes(), Before) << "a full disk";

  // The read asks at its start and now and then; the append asks at its
  // start and after each block of records it wrote.
  for (const int Nth : {1, 2, 4, 5}) {
    TCancelAt Cancel(Nth);
    const TCsvTableImport Done = Import(Csv, PosixFileSystem(), &Cancel);
    EXPECT_TRUE(Done.Cancelled) << "cancel at step " << Nth;
    // Comparing the bytes covers the length and the counter too, so blocks written before a late
    // cancel must be gone again.
    EXPECT_EQ(FileBytes(), Before) << "cancel at step " << Nth;
  }
}

TEST_F(CsvTableImportTest, APowerCutAtAnyInstantLeavesNoneOrAllOfTheImportedRecords) {
  const std::string Path = TablePath();
  TPowerCutFileSystem Fs;
  WriteTable({{0, "Kept", "One"}, {4, "Also", "Two"}}, 5);
  const std::string Before = FileBytes();
  // WriteTable works on the real disk; its bytes are copied into the simulated one, where the
  // import then runs and has its operations recorded.
  Fs.Place(Path, Before);
  const TCsvTableImport Done = Import("A,a\nB,b\nC,c\n", Fs);
  ASSERT_TRUE(Done.Ok());
  const std::string After = Fs.Bytes(Path);
  ASSERT_EQ(RecordsOf(After).size(), 5u);

  // Different cuts can leave the same bytes on the disk; a state already checked is skipped.
  std::set<std::string> Checked;
  const size_t Operations = Fs.OperationCount(Path);
  // Runs from 0, a cut before the first operation, up to and including Operations, a cut after the
  // last.
  for (size_t Cut = 0; Cut <= Operations; ++Cut) {
    const bool Complete = Fs.ForEachCutState(Path, Cut, [&](const std::string& State) {
      if (!Checked.insert(State).second) return true;
      // Each state goes onto a new disk, as after a restart, and is recovered from its bytes
      // alone.
      TPowerCutFileSystem Disk;
      Disk.Place(Path, State);
      auto File = Disk.OpenOrCreate(Path);
      EXPECT_NE(TSaveJournal(*File, kNameRecordSize).Recover(), TSaveJournal::TRecovery::kFailed);
      const std::string Recovered = Disk.Bytes(Path);
      const std::vector<TNameRecord> Records = RecordsOf(Recovered);
      EXPECT_TRUE(Records == RecordsOf(Before) || Records == RecordsOf(After))
          << "cut after operation " << Cut << ": " << Records.size() << " records";
      // A record at or above the counter would have its ID given out a second time by a later
      // append.
      for (const TNameRecord& Record : Records)
        EXPECT_LT(Record.Id, CounterOf(Recovered)) << "cut after operation " << Cut;
      // With every operation done the import has reported success, so for a state first seen here
      // the table from before is no longer accepted.
      if (Cut == Operations) {
        EXPECT_EQ(Records, RecordsOf(After));
      }
      // False ends the walk through the states, so one failure is not repeated for the rest. The
      // walk then counts as incomplete, which is why the check below also accepts HasFailure().
      return !HasFailure();
    });
    ASSERT_TRUE(Complete || HasFailure()) << "too many states after operation " << Cut;
    if (HasFailure()) return;
  }
}

}  // namespace

namespace {

// The command line's way in: a file's path and the options, no questions;
// the same file again is then found in the table, row for row.
TEST_F(CsvTableImportTest, AFileImportedByPathWithOptionsIsFoundInTheTableWhenImportedAgain) {
  WriteTable({{0, "Kept", "One"}}, 1);
  const std::string Csv = FFolder + "/people.csv";
  // The stream is a temporary that closes at the end of this statement, so the file is complete
  // before it is imported. No separator is set in Options; the reader finds the semicolon itself.
  std::ofstream(Csv, std::ios::binary) << "Doe;Jane;x\nRoe;Rick;y\nDvo\xC5\x99\xC3\xA1k;Anton;z\n";
  TCsvImportOptions Options;
  // Columns are counted from 1, so these are Doe and Jane; the third field is left out.
  Options.LastNameColumn = 1;
  Options.FirstNameColumn = 2;
  auto Engine = OpenEngine();
  const TCsvTableImport Refused = ImportCsvFile(*Engine, Csv, Options);
  EXPECT_EQ(Refused.Read.Problem, TCsvProblem::UnstorableCharacter);
  EXPECT_EQ(RecordsOf(FileBytes()).size(), 1u);

  // C5 99 has no place in the code page and becomes a plain r, while C3 A1 has one and becomes E1.
  Options.ReplaceCharacters = true;
  const TCsvTableImport Done = ImportCsvFile(*Engine, Csv, Options);
  ASSERT_TRUE(Done.Ok()) << CsvProblemText(Done.Read.Problem);
  EXPECT_EQ(
      RecordsOf(FileBytes()),
      (std::vector<TNameRecord>{
          {0, "Kept", "One"}, {1, "Doe", "Jane"}, {2, "Roe", "Rick"}, {3, "Dvor\xE1k", "Anton"}}));

  // Read with the same options, so the replaced name is compared in the form the table stores. The
  // 4 is the number of records now in the table.
  const TCsvImportResult Again = ReadCsvFile(Csv, Options, 4);
  TNameLayout Layout;
  ASSERT_TRUE(NameLayoutOf(Engine->Codec(), Layout));
  EXPECT_EQ(CountNamesInTable(*Engine->File(), Layout, Again.Names), 3);
  // Kept,One is in the table and New,Name is not, so the count is 1.
  EXPECT_EQ(
      CountNamesInTable(*Engine->File(), Layout, ReadCsvNames("Kept,One\nNew,Name\n", 4).Names), 1);
}

}  // namespace
