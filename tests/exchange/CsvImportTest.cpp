/*
 * Feeds CSV bytes to ReadCsvNames and checks what comes back: the names read, or the first problem
 * with its line and column. The second argument is the number of records the table already holds,
 * which counts against its room. Expected names are written in the table's code page, so C3 BC in
 * a UTF-8 file is compared as FC. Most tests pass literal bytes; the first gets its file from
 * ExportCsv, which ties the reader to what the writer puts out.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "CsvFixture.h"
#include "engine/NameTableLayout.h"
#include "exchange/CsvExport.h"
#include "exchange/CsvImport.h"

namespace {

const std::string kMark = "\xEF\xBB\xBF";

class CsvImportTest : public TCsvTest {};

TEST_F(CsvImportTest, ExportThenImportGivesTheSameNamesInTheSameOrder) {
  // The IDs are out of order, so a step that sorted by ID would break the comparison. Record 4
  // sits on the length limit: its first name is 80 characters in the table but 81 bytes in UTF-8,
  // so a limit counted in bytes would refuse it. Record 6 must come back as a row with two empty
  // names.
  const std::vector<TNameRecord> Records = {
      {7, "Smith", "John"},
      {3, "O\"Brien", "\"Quoted\""},
      {9, "Doe, Jr.", "Jane,Ann"},
      {1, "M\xFCller", "Ren\xE9\x80\x9F"},  // accents, the euro sign, Y with diaeresis
      {4, std::string(80, 'L'), std::string(79, 'f') + "\xE9"},
      {5, " Lead", "Trail "},
      {6, "", ""},
  };
  TMemoryTable Table(NameTableBytes(Records));
  ASSERT_EQ(ExportCsv(Table, std::nullopt, PosixOutputFiles(), PathOf("out.csv")).Status,
            TCsvExportStatus::Done);

  const TCsvImportResult Result = ReadCsvNames(ReadFile(PathOf("out.csv")), 0);
  ASSERT_TRUE(Result.Ok()) << CsvProblemText(Result.Problem) << " at " << Result.Line;
  EXPECT_TRUE(Result.HadHeader);
  EXPECT_FALSE(Result.ReadAsCp1252);
  std::vector<TNames> Expected;
  for (const TNameRecord& Record : Records) Expected.push_back({Record.LastName, Record.FirstName});
  EXPECT_EQ(NamesOf(Result), Expected);
}

TEST_F(CsvImportTest, ImportedNamesAreEncodedAsTableRecordsWithTheIdsGiven) {
  const TCsvImportResult Result = ReadCsvNames("Smith,John\nZo\xC3\xAB,\n", 0);
  ASSERT_TRUE(Result.Ok());
  // Filled with 0xAA rather than zeros, so that bytes EncodeRecords leaves unwritten show up in
  // the comparison.
  std::vector<uint8_t> Bytes(2 * TNameLayout{}.RecordSize, 0xAA);
  // Encodes two names from name 0 on and numbers them upward from 41, so the second record gets ID
  // 42.
  Result.Names.EncodeRecords(0, 2, 41, Bytes.data());
  EXPECT_EQ(std::vector<uint8_t>(Bytes.begin(), Bytes.begin() + TNameLayout{}.RecordSize),
            NameRecordBytes({41, "Smith", "John"}));
  EXPECT_EQ(std::vector<uint8_t>(Bytes.begin() + TNameLayout{}.RecordSize, Bytes.end()),
            NameRecordBytes({42, "Zo\xEB", ""}));
}

TEST_F(CsvImportTest, AFileSavedByASpreadsheetImports) {
  // Inside a quoted field a doubled quote stands for one, so """Bo""" gives "Bo" with its quotes.
  // The last row holds two empty names and still counts as a row, unlike a blank line.
  const TCsvImportResult Result = ReadCsvNames(kMark +
                                                   "\"ID\",\"LastName\",\"FirstName\"\r\n"
                                                   "\"1\",\"M\xC3\xBCller\",\"Anna\"\r\n"
                                                   "\"2\",\"Smith, Jr.\",\"\"\"Bo\"\"\"\r\n"
                                                   "\"3\",\"\",\"\"\r\n",
                                               0);
  ASSERT_TRUE(Result.Ok()) << CsvProblemText(Result.Problem) << " at " << Result.Line;
  EXPECT_TRUE(Result.HadHeader);
  EXPECT_EQ(NamesOf(Result),
            (std::vector<TNames>{{"M\xFCller", "Anna"}, {"Smith, Jr.", "\"Bo\""}, {"", ""}}));
}

// Column names match in any case and with blanks around them, and then decide the order:
// x,John,Smith under "eMail, firstname ,LASTNAME" gives Smith, John. Without a header the first
// row is already data, its first field the last name and its second, if there is one, the first
// name.
TEST_F(CsvImportTest, TheHeaderDecidesWhichColumnsHoldTheNames) {
  const struct {
    const char* What;
    std::string Bytes;
    bool Header;
    std::vector<TNames> Names;
  } Cases[] = {
      {"no header: the two columns",
       "Smith,John\nDoe,Jane\n",
       false,
       {{"Smith", "John"}, {"Doe", "Jane"}}},
      {"one column without a header", "Smith\nDoe\n", false, {{"Smith", ""}, {"Doe", ""}}},
      {"names in any case and order",
       "eMail, firstname ,LASTNAME\nx,John,Smith\n",
       true,
       {{"Smith", "John"}}},
      {"a header naming only LastName", "LastName,Notes\nSmith,x\n", true, {{"Smith", ""}}},
      {"the first of two LastName columns", "LastName,LastName\nA,B\n", true, {{"A", ""}}},
      {"a header alone", "ID,LastName,FirstName\r\n", true, {}},
      {"an empty file", "", false, {}},
      {"blank lines are skipped",
       "\r\nSmith,John\r\n\r\n\r\nDoe,Jane",
       false,
       {{"Smith", "John"}, {"Doe", "Jane"}}},
      {"lone CR line ends", "LastName,FirstName\rA,B\rC,D\r", true, {{"A", "B"}, {"C", "D"}}},
      {"an ID column with a line break is ignored",
       "ID,LastName,FirstName\n\"1\n2\",Smith,John\n",
       true,
       {{"Smith", "John"}}},
  };
  for (const auto& Case : Cases) {
    const TCsvImportResult Result = ReadCsvNames(Case.Bytes, 0);
    ASSERT_TRUE(Result.Ok()) << Case.What << ": " << CsvProblemText(Result.Problem);
    EXPECT_EQ(Result.HadHeader, Case.Header) << Case.What;
    EXPECT_EQ(NamesOf(Result), Case.Names) << Case.What;
  }
}

// Every fault stops the read with its line (from 1), its column (the CSV
// field, from 1) and its reason.
TEST_F(CsvImportTest, EachBadFileIsRefusedWithItsLineColumnAndReason) {
  const struct {
    const char* What;
    // A std::string, since one case holds a NUL: it passes its length of 11, where a plain
    // character pointer would end the text after the J.
    std::string Bytes;
    TCsvProblem Problem;
    int64_t Line;
    // For a wrong field count this is the first surplus or missing field: e,f,g under two columns
    // gives 3, and so does d,e under three.
    int32_t Column;
  } Cases[] = {
      {"a quote never closed", "Smith,John\nDoe,\"Jane\nRoe,Richard\n", TCsvProblem::UnclosedQuote,
       2, 2},
      {"a quote inside an unquoted field", "Smith,Jo\"hn\n", TCsvProblem::UnbalancedQuote, 1, 2},
      {"text after a closing quote", "Smith,John\n\"Doe\"x,Jane\n", TCsvProblem::UnbalancedQuote, 2,
       1},
      {"a row with a field too many", "a,b\nc,d\ne,f,g\n", TCsvProblem::WrongFieldCount, 3, 3},
      {"a row with a field too few", "LastName,FirstName,X\nd,e\n", TCsvProblem::WrongFieldCount, 2,
       3},
      {"a row after a quoted line break", "ID,LastName,FirstName\n\"1\r\n2\",A,B\r\nC,D\r\n",
       TCsvProblem::WrongFieldCount, 4, 3},
      {"a character the code page lacks", "LastName,FirstName\nSmith,\xCE\xA9mega\n",
       TCsvProblem::UnstorableCharacter, 2, 2},
      {"an emoji", "Smith\xF0\x9F\x98\x80,John\n", TCsvProblem::UnstorableCharacter, 1, 1},
      {"a name of 81 characters", "Smith,John\n" + std::string(81, 'x') + ",Jane\n",
       TCsvProblem::NameTooLong, 2, 1},
      {"81 characters counted after decoding", "a,\"" + std::string(80, 'x') + "\xC3\xA9\"\n",
       TCsvProblem::NameTooLong, 1, 2},
      {"a tab in a name", "Smi\tth,John\n", TCsvProblem::LineBreakOrTab, 1, 1},
      {"a line break in a quoted name", "A,B\nSmith,\"Jo\r\nhn\"\n", TCsvProblem::LineBreakOrTab, 2,
       2},
      {"a C1 control in UTF-8", "Smith,Jo\xC2\x81hn\n", TCsvProblem::ControlCharacter, 1, 2},
      {"a NUL in a name", std::string("Smith,J\0hn\n", 11), TCsvProblem::ControlCharacter, 1, 2},
      {"malformed UTF-8 behind a byte-order mark", kMark + "A,B\nSmith,J\xFFohn\n",
       TCsvProblem::InvalidUtf8, 2, 2},
      {"a header with an ID column but no name", "Id,Email\n1,a@b\n", TCsvProblem::NoNameColumn, 1,
       1},
      {"blank lines before a fault count", "\n\r\nSmith,\"Jo\n", TCsvProblem::UnclosedQuote, 3, 2},
  };
  for (const auto& Case : Cases) {
    const TCsvImportResult Result = ReadCsvNames(Case.Bytes, 0);
    EXPECT_EQ(Result.Problem, Case.Problem) << Case.What;
    EXPECT_EQ(Result.Line, Case.Line) << Case.What;
    EXPECT_EQ(Result.Column, Case.Column) << Case.What;
  }
}

// Half of a UTF-16 character is named by the code unit the file holds, not
// by a replacement character; the same bytes in a UTF-8 file are malformed.
TEST_F(CsvImportTest, ALoneUtf16SurrogateIsNamedByItsCodeUnit) {
  // The byte-order mark of little-endian UTF-16: the bytes after it are read in pairs, low byte
  // first, so 00 D8 is the unit D800.
  const std::string Mark("\xFF\xFE", 2);
  const struct {
    const char* What;
    // The lengths 10 and 6 are given because the text is full of NULs. The literals break before
    // the b, which is a hex digit and would otherwise be taken into the \xD8 or \xDC escape.
    std::string Bytes;
    char32_t Unit;
  } Cases[] = {
      {"a high one before a letter",
       Mark + std::string("A\0,\0\x00\xD8"
                          "b\0\n\0",
                          10),
       0xD800},
      {"a low one alone",
       Mark + std::string("A\0,\0\x00\xDC"
                          "b\0\n\0",
                          10),
       0xDC00},
      {"a high one at the end of the file", Mark + std::string("A\0,\0\x3D\xD8", 6), 0xD83D},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.What);
    const TCsvImportResult Result = ReadCsvNames(Case.Bytes, 0);
    ASSERT_EQ(Result.Problem, TCsvProblem::UnstorableCharacter);
    // An ASSERT, because calling front() on an empty vector is undefined.
    ASSERT_FALSE(Result.Problems.empty());
    EXPECT_EQ(Result.Problems.front().Character, Case.Unit);
    char Unit[16];
    std::snprintf(Unit, sizeof Unit, "(U+%04X)", static_cast<unsigned>(Case.Unit));
    EXPECT_NE(CsvRowProblemText(Result.Problems.front()).find(Unit), std::string::npos)
        << CsvRowProblemText(Result.Problems.front());
  }
  // The encoding is forced because bytes that are not UTF-8 and have no mark are otherwise read in
  // the code page. ED A0 80 is the form D800 would have in UTF-8, which the encoding forbids.
  TCsvImportOptions AsUtf8;
  AsUtf8.Encoding = TTextEncoding::Utf8;
  EXPECT_EQ(ReadCsvNames("A,\xED\xA0\x80"
                         "b\n",
                         0, nullptr, AsUtf8)
                .Problem,
            TCsvProblem::InvalidUtf8);
}

// A large file is read in blocks; a fault far into it is still placed on its
// line, past line ends of every kind.
TEST_F(CsvImportTest, AFaultFarIntoALargeFileIsPlacedOnItsLine) {
  std::string File = "LastName,FirstName\r\n";
  const char* Ends[] = {"\r\n", "\n", "\r"};
  for (int i = 0; i < 60000; ++i) File += "Last" + std::to_string(i) + ",First" + Ends[i % 3];
  // The file must read well before the bad row is added, so that the problem found afterwards can
  // only come from that row.
  ASSERT_TRUE(ReadCsvNames(File, 0).Ok());
  File += "Smith,\"Jo\"hn\n";
  const TCsvImportResult Result = ReadCsvNames(File, 0);
  EXPECT_EQ(Result.Problem, TCsvProblem::UnbalancedQuote);
  EXPECT_EQ(Result.Line, 60002);
  EXPECT_EQ(Result.Column, 2);
  // The names read before the fault stay in the result, so a count above zero does not mean that
  // the read succeeded.
  EXPECT_EQ(Result.Names.Count(), 60000);
}

TEST_F(CsvImportTest, RowsPastTheTablesRoomAreRefusedCountingTheRecordsItHolds) {
  const std::string File = "LastName,FirstName\nA,a\nB,b\nC,c\n";
  // Three rows fill the table exactly, which is still accepted; the header takes no room.
  const TCsvImportResult Fits = ReadCsvNames(File, NameTable::kMaxRecords - 3);
  EXPECT_TRUE(Fits.Ok());
  EXPECT_EQ(Fits.Names.Count(), 3);

  const TCsvImportResult TooMany = ReadCsvNames(File, NameTable::kMaxRecords - 2);
  EXPECT_EQ(TooMany.Problem, TCsvProblem::TooManyRows);
  EXPECT_EQ(TooMany.Line, 4);
  // The checks above are relative to the limit and would hold for other values too; this one fixes
  // the number itself.
  EXPECT_EQ(NameTable::kMaxRecords, 4598463);
}

TEST_F(CsvImportTest, AFileThatIsNotUtf8IsReadInTheTablesCodePage) {
  // FC before an l cannot be UTF-8, so the whole file is read in the code page and its bytes reach
  // the names unchanged, 80 and 8A included.
  const TCsvImportResult Result = ReadCsvNames("M\xFCller,Ren\xE9\r\n\x80uro,\x8A\r\n", 0);
  ASSERT_TRUE(Result.Ok());
  EXPECT_TRUE(Result.ReadAsCp1252);
  EXPECT_EQ(NamesOf(Result), (std::vector<TNames>{{"M\xFCller", "Ren\xE9"}, {"\x80uro", "\x8A"}}));

  // The same name in UTF-8 ends as the same table bytes; only ReadAsCp1252 tells the two files
  // apart.
  const TCsvImportResult Utf8 = ReadCsvNames("M\xC3\xBCller,Ren\xC3\xA9\r\n", 0);
  ASSERT_TRUE(Utf8.Ok());
  EXPECT_FALSE(Utf8.ReadAsCp1252);
  EXPECT_EQ(NamesOf(Utf8), (std::vector<TNames>{{"M\xFCller", "Ren\xE9"}}));
}

TEST_F(CsvImportTest, ACodePageFileStillRefusesControlsAndLongNames) {
  const struct {
    std::string Bytes;
    TCsvProblem Problem;
    int32_t Column;
  } Cases[] = {
      {"M\xFCller,A\x81"
       "b\n",
       TCsvProblem::ControlCharacter, 2},  // an unassigned byte
      {"M\xFCller," + std::string(81, '\xE9') + "\n", TCsvProblem::NameTooLong, 2},
  };
  for (const auto& Case : Cases) {
    const TCsvImportResult Result = ReadCsvNames(Case.Bytes, 0);
    // The flag is set even when the read is refused. In this encoding one byte is one character,
    // so 81 bytes of E9 are one over the limit.
    EXPECT_TRUE(Result.ReadAsCp1252);
    EXPECT_EQ(Result.Problem, Case.Problem);
    EXPECT_EQ(Result.Column, Case.Column);
  }
}

TEST_F(CsvImportTest, ACancelStopsTheRead) {
  // Refuses at the first call, so the test passes only if the reader asks at least once even for a
  // file of one row.
  class TCancel final : public TStepProgress {
   public:
    bool Step(int64_t, int64_t) override { return false; }
  } Cancel;
  EXPECT_EQ(ReadCsvNames("Smith,John\n", 0, &Cancel).Problem, TCsvProblem::Cancelled);
}

}  // namespace
