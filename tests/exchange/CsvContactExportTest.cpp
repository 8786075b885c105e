// Contacts exports as web mail, address books and mail clients write them:
// rows whose first and last name columns are empty, files whose lines mix
// UTF-8 and Windows-1252, and a vCard file chosen as CSV. Every file is made
// here, shaped the way those programs write it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CsvFixture.h"
#include "exchange/CsvImport.h"

namespace {

// A web mail export: first, middle and last name, then the organisation.
const std::string kWebMail =
    "First Name,Middle Name,Last Name,Name Suffix,Nickname,Organization Name,"
    "Organization Title,E-mail 1 - Value\r\n"
    "Anna,Maria,Schmidt,,,,,anna@example.org\r\n"
    ",,,,,Acme GmbH,,info@acme.example\r\n"
    ",,,,Bobby,,,bob@example.org\r\n"
    ",Lise,,,,,,lise@example.org\r\n";

// An address book: the first and last name, the display name, the company.
const std::string kAddressBook =
    "First Name,Last Name,Display Name,Nickname,Primary Email,Company\r\n"
    "Hans,M\xC3\xBCller,Hans M\xC3\xBCller,,hans@example.org,\r\n"
    ",,Maria de la Cruz,,maria@example.org,\r\n"
    ",,,,sales@example.org,Fabrikam Ltd\r\n"
    ",,\"Klein, Dr. Eva\",,eva@example.org,Contoso\r\n"
    ",,,,nobody@example.org,\r\n";

// A mail client's address list: only a display name for most.
const std::string kMailClient =
    "Display Name;E-mail Address;Organisation\r\n"
    "Jane Doe;jane@example.org;\r\n"
    ";noreply@example.org;\r\n"
    ";orders@example.org;Northwind\r\n";

TEST(CsvContactExportTest, ARowWithoutNamesTakesThemFromTheFullNameOrTheOrganisation) {
  const struct {
    const char* What;
    std::string Bytes;
    std::vector<TNames> Stored;  // with the rows without a name skipped
    std::vector<int64_t> NoNameLines;
    int32_t NoNameColumn;
  } Cases[] = {
      {"a web mail export",
       kWebMail,
       {{"Schmidt", "Anna Maria"}, {"Acme GmbH", ""}, {"", "Lise"}},
       {4},
       3},
      {"an address book",
       kAddressBook,
       {{"M\xFCller", "Hans"}, {"de la Cruz", "Maria"}, {"Fabrikam Ltd", ""}, {"Klein", "Eva"}},
       {6},
       2},
      {"a mail client's list", kMailClient, {{"Doe", "Jane"}, {"Northwind", ""}}, {3}, 1},
      {"a spreadsheet's own columns and an empty name",
       "LastName,FirstName,Phone\r\nDoe,Jane,1\r\n,,2\r\n",
       {{"Doe", "Jane"}},
       {3},
       1},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.What);
    const TCsvImportResult Refused = ReadCsvNames(Case.Bytes, 0);
    EXPECT_EQ(Refused.Problem, TCsvProblem::NoName);
    std::vector<int64_t> Lines;
    for (const TCsvRowProblem& Problem : Refused.Problems) {
      EXPECT_EQ(Problem.Problem, TCsvProblem::NoName);
      EXPECT_EQ(Problem.Column, Case.NoNameColumn);
      EXPECT_EQ(CsvRowProblemText(Problem), "no name in this row");
      Lines.push_back(Problem.Line);
    }
    EXPECT_EQ(Lines, Case.NoNameLines);

    TCsvImportOptions Skip;
    Skip.SkipBadRows = true;
    const TCsvImportResult Skipped = ReadCsvNames(Case.Bytes, 0, nullptr, Skip);
    ASSERT_TRUE(Skipped.Ok()) << CsvProblemText(Skipped.Problem);
    EXPECT_EQ(NamesOf(Skipped), Case.Stored);
    EXPECT_EQ(Skipped.SkippedRows, static_cast<int64_t>(Case.NoNameLines.size()));
  }

  // The table's own columns, as the export writes them: an empty record was
  // a record of the table, and comes back as one.
  const TCsvImportResult Own = ReadCsvNames("ID,LastName,FirstName\r\n1,Doe,Jane\r\n2,,\r\n", 0);
  ASSERT_TRUE(Own.Ok()) << CsvProblemText(Own.Problem);
  EXPECT_EQ(NamesOf(Own), (std::vector<TNames>{{"Doe", "Jane"}, {"", ""}}));
}

// Each line is read as what it is; the lines read as Windows-1252 in a file
// that also holds UTF-8 are named, for the user to check.
TEST(CsvContactExportTest, LinesInUtf8AndInWindows1252AreEachReadAsWhatTheyAre) {
  const struct {
    const char* What;
    std::string Bytes;
    std::vector<TNames> Names;
    std::vector<int64_t> Cp1252Lines;
    bool Mixed;
    bool ReadAsCp1252;
  } Cases[] = {
      {"UTF-8 first, a Windows-1252 line appended",
       "LastName;FirstName\r\nM\xC3\xBCller;J\xC3\xBCrgen\r\nWei\xDF;Ren\xE9\r\nDoe;Jane\r\n",
       {{"M\xFCller", "J\xFCrgen"}, {"Wei\xDF", "Ren\xE9"}, {"Doe", "Jane"}},
       {3},
       true,
       false},
      {"Windows-1252 first, a UTF-8 line appended",
       "LastName,FirstName\nM\xFCller,Hans\nG\xC3\xB3mez,Jos\xC3\xA9\n\"Ren\xE9\nX\",Y\n",
       {{"M\xFCller", "Hans"}, {"G\xF3mez", "Jos\xE9"}, {"Ren\xE9\nX", "Y"}},
       {2, 4},
       true,
       false},
      {"Windows-1252 throughout",
       "LastName,FirstName\nM\xFCller,Hans\nDoe,Jane\nWei\xDF,Anna\n",
       {{"M\xFCller", "Hans"}, {"Doe", "Jane"}, {"Wei\xDF", "Anna"}},
       {2, 4},
       false,
       true},
      {"UTF-8 throughout",
       "LastName,FirstName\nM\xC3\xBCller,Hans\n",
       {{"M\xFCller", "Hans"}},
       {},
       false,
       false},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.What);
    TCsvImportOptions Options;
    Options.ReplaceCharacters = true;  // the line break in a quoted name
    const TCsvImportResult Result = ReadCsvNames(Case.Bytes, 0, nullptr, Options);
    ASSERT_TRUE(Result.Ok()) << CsvProblemText(Result.Problem) << " at " << Result.Line;
    std::vector<TNames> Expected = Case.Names;
    for (TNames& Names : Expected)
      for (char& Ch : Names.Last) Ch = Ch == '\n' ? ' ' : Ch;
    EXPECT_EQ(NamesOf(Result), Expected);
    EXPECT_EQ(Result.Cp1252Lines, Case.Cp1252Lines);
    EXPECT_EQ(Result.MixedEncodings(), Case.Mixed);
    EXPECT_EQ(Result.ReadAsCp1252, Case.ReadAsCp1252);
  }

  // A file that says it is UTF-8 (a byte-order mark, or the user's choice)
  // is held to it: a Windows-1252 byte stays a problem, placed.
  TCsvImportOptions AsUtf8;
  AsUtf8.Encoding = TTextEncoding::Utf8;
  for (const auto& [Bytes, Options] :
       {std::pair{std::string("\xEF\xBB\xBFM\xC3\xBCller\nRen\xE9\n"), TCsvImportOptions{}},
        std::pair{std::string("M\xC3\xBCller\nRen\xE9\n"), AsUtf8}}) {
    const TCsvImportResult Result = ReadCsvNames(Bytes, 0, nullptr, Options);
    EXPECT_EQ(Result.Problem, TCsvProblem::InvalidUtf8);
    EXPECT_EQ(Result.Line, 2);
    EXPECT_TRUE(Result.Cp1252Lines.empty());
  }
}

class CsvContactFileTest : public TCsvTest {};

// A file is read in blocks (of 256 KiB, the first of a file on disk 1 MiB);
// a line that a block cuts in the middle of a UTF-8 character is still read
// whole, and as UTF-8.
TEST_F(CsvContactFileTest, ALineCutByABlockIsJudgedWhole) {
  constexpr size_t kCut = 1 << 20;  // a block boundary for both reads
  std::string File = "LastName,FirstName\n";
  while (File.size() + 40 < kCut) File += "M\xC3\xBCller" + std::to_string(File.size()) + ",Hans\n";
  // A filler row, so that the next row's \xC3 is the last byte of a block.
  File += std::string(kCut - 2 - File.size() - 3, 'x') + ",y\n";
  ASSERT_EQ(File.size(), kCut - 2);
  while (File.size() < kCut + 1000)
    File += "M\xC3\xBCller" + std::to_string(File.size()) + ",Hans\n";
  File += "Wei\xDF,Anna\n";
  const std::string Path = PathOf("contacts.csv");
  WriteFile(Path, File);
  for (const TCsvImportResult& Result : {ReadCsvFile(Path, {}, 0), ReadCsvNames(File, 0)}) {
    ASSERT_TRUE(Result.Ok()) << CsvProblemText(Result.Problem);
    const int64_t Rows = Result.Names.Count();
    for (int64_t Row = 0; Row + 1 < Rows; ++Row) {
      if (Result.Names.FirstName(Row) == "Hans") {
        ASSERT_TRUE(Result.Names.LastName(Row).starts_with("M\xFCller")) << Row;
      }
    }
    EXPECT_EQ(Result.Names.LastName(Rows - 1), "Wei\xDF");
    EXPECT_EQ(Result.Cp1252Lines, std::vector<int64_t>{Rows + 1});
    EXPECT_TRUE(Result.MixedEncodings());
  }
}

TEST_F(CsvContactFileTest, AVcardFileIsRefusedAsNotCsv) {
  const std::string Card =
      "BEGIN:VCARD\r\nVERSION:3.0\r\nN:M\xC3\xBCller;Hans;;;\r\nFN:Hans M\xC3\xBCller\r\n"
      "END:VCARD\r\n";
  std::string Utf16{"\xFF\xFE", 2};
  for (const char Ch : std::string("begin:vcard\r\nVERSION:2.1\r\n")) {
    Utf16.push_back(Ch);
    Utf16.push_back('\0');
  }
  const struct {
    const char* What;
    std::string Bytes;
  } Cases[] = {
      {"vCard 3.0", Card},
      {"after a byte-order mark", "\xEF\xBB\xBF" + Card},
      {"after a blank line", "\r\n" + Card},
      {"in lower case, UTF-16", Utf16},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.What);
    const std::string Path = PathOf("contacts.csv");
    WriteFile(Path, Case.Bytes);
    TCsvImportOptions Skip;
    Skip.SkipBadRows = true;
    const TCsvImportResult Read = ReadCsvFile(Path, Skip, 0);
    EXPECT_EQ(Read.Problem, TCsvProblem::VcardFile);
    EXPECT_EQ(Read.Names.Count(), 0);
    EXPECT_EQ(ReadCsvNames(Case.Bytes, 0, nullptr, Skip).Problem, TCsvProblem::VcardFile);
    EXPECT_EQ(PreviewCsvNames(Case.Bytes, true, {}, 0, 20).Problem, TCsvProblem::VcardFile);
    EXPECT_EQ(ReadCsvFileHead(Path).Problem, TCsvProblem::VcardFile);
    EXPECT_TRUE(IsFileProblem(Read.Problem));
  }
  EXPECT_STREQ(CsvProblemText(TCsvProblem::VcardFile), "a vCard file, not CSV");
  // A name that happens to read so, further on, is a name.
  EXPECT_TRUE(ReadCsvNames("LastName\nBEGIN:VCARD\n", 0).Ok());
}

}  // namespace
