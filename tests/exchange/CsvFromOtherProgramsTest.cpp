// CSV files as other programs write them (web-mail and address-book contact
// exports, spreadsheets in several locales, "Unicode text"), and files chosen
// by mistake: each imports into the right fields or is refused with its
// reason. Every file is made here, byte by byte, the way those programs
// write it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "CsvFixture.h"
#include "exchange/CsvImport.h"
#include "exchange/TextDecoder.h"

namespace {

// UTF-8 text as UTF-16 in the byte order given, with or without a mark.
std::string Utf16(const std::string& Utf8, bool Little, bool Mark) {
  // The mark is U+FEFF written in the chosen order, FF FE for little-endian and FE FF for
  // big-endian. Without it a reader has to tell the order from the text bytes themselves.
  std::string Out = Mark ? (Little ? "\xFF\xFE" : "\xFE\xFF") : "";
  // The loop header has no increment because the body moves i on by one or two bytes, depending on
  // the character.
  for (size_t i = 0; i < Utf8.size();) {
    // Where char is signed, 0xC3 would be negative and fail the comparison below, so the byte is
    // made unsigned first.
    const auto Lead = static_cast<unsigned char>(Utf8[i]);
    char16_t Unit = Lead;
    if (Lead >= 0xC0) {  // two-byte characters are all these tests use
      // Five bits come from the lead byte and six from the next one: C3 BC gives 0x03 << 6 | 0x3C
      // = 0xFC, the u with two dots. A lead byte at the very end of the text, or a three-byte
      // character, would give a wrong unit.
      Unit = static_cast<char16_t>((Lead & 0x1F) << 6 | (Utf8[i + 1] & 0x3F));
      i += 2;
    } else {
      ++i;
    }
    // The low byte goes first in little-endian order, so 0x00FC becomes FC 00, and 00 FC in
    // big-endian order.
    Out.push_back(static_cast<char>(Little ? Unit & 0xFF : Unit >> 8));
    Out.push_back(static_cast<char>(Little ? Unit >> 8 : Unit & 0xFF));
  }
  return Out;
}

const std::string kBom = "\xEF\xBB\xBF";

// A web mail service's contacts export: UTF-8, a header of many columns with
// the first name before the last, most of them empty.
const std::string kWebMailContacts =
    "First Name,Middle Name,Last Name,Phonetic First Name,Phonetic Middle Name,"
    "Phonetic Last Name,Name Prefix,Name Suffix,Nickname,File As,Organization Name,"
    "Birthday,Notes,Labels,E-mail 1 - Label,E-mail 1 - Value\r\n"
    "Hans,Peter,M\xC3\xBCller,,,,,,,,,,,* myContacts,* Home,hans@example.org\r\n"
    "Jane,,Doe,,,,,,,,Acme,,\"Met at the fair, 2023\",* myContacts,,jane@example.org\r\n";

// An address book's export: the first name first, then the last, then the
// display name.
const std::string kAddressBook =
    "First Name,Last Name,Display Name,Nickname,Primary Email,Secondary Email,Work Phone\r\n"
    "Anna,Schmidt,Anna Schmidt,,anna@example.org,,\r\n"
    "Lars,\xC3\x98stergaard,Lars \xC3\x98stergaard,Lasse,lars@example.org,,+45 1234\r\n";

// Besides the names, each case pins the separator and encoding that were detected, so a file that
// happens to give the right names by the wrong route still fails.
TEST(CsvFromOtherProgramsTest, EachFileImportsIntoTheRightFields) {
  // Cases that leave out the last members get the comma and UTF-8 from the defaults below; a new
  // case has to spell out Separator if it needs to set Encoding.
  const struct {
    const char* What;
    std::string Bytes;
    // Expected names are in the one-byte form the table stores, not in the file's encoding: C3 BC
    // in a UTF-8 file must come out as FC. A middle name is joined to the first, as in "Hans
    // Peter".
    std::vector<TNames> Names;
    char Separator = ',';
    TTextEncoding Encoding = TTextEncoding::Utf8;
  } Cases[] = {
      {"a web mail contacts export",
       kWebMailContacts,
       {{"M\xFCller", "Hans Peter"}, {"Doe", "Jane"}}},
      {"an address book export", kAddressBook, {{"Schmidt", "Anna"}, {"\xD8stergaard", "Lars"}}},
      {"Last Name,First Name", "Last Name,First Name\nDoe,Jane\n", {{"Doe", "Jane"}}},
      {"last_name,first_name", "last_name,first_name\nDoe,Jane\n", {{"Doe", "Jane"}}},
      {"Surname alone", "Surname\nDoe\nRoe\n", {{"Doe", ""}, {"Roe", ""}}},
      {"Surname among other columns", "Title,Surname,Email\nDr,Doe,d@x\n", {{"Doe", ""}}},
      {"Nachname;Vorname",
       "Nachname;Vorname\r\nM\xC3\xBCller;Hans\r\n",
       {{"M\xFCller", "Hans"}},
       ';'},
      {"a European spreadsheet: semicolons, Windows-1252, decimal commas",
       "Nachname;Vorname;Betrag\r\nM\xFCller;J\xFCrgen;1,50\r\nWei\xDF;Anna;12,75\r\n",
       {{"M\xFCller", "J\xFCrgen"}, {"Wei\xDF", "Anna"}},
       ';',
       TTextEncoding::Windows1252},
      {"tab-separated",
       "LastName\tFirstName\tPhone\r\nDoe\tJane\t555\r\n",
       {{"Doe", "Jane"}},
       '\t'},
      {"UTF-16 LE \"Unicode text\" with a mark",
       Utf16("Nachname\tVorname\r\nM\xC3\xBCller\tHans\r\n", true, true),
       {{"M\xFCller", "Hans"}},
       '\t',
       TTextEncoding::Utf16Le},
      {"UTF-16 BE with a mark",
       Utf16("LastName,FirstName\nDoe,Jane\n", false, true),
       {{"Doe", "Jane"}},
       ',',
       TTextEncoding::Utf16Be},
      {"UTF-16 LE without a mark",
       Utf16("LastName,FirstName\nDoe,Jane\n", true, false),
       {{"Doe", "Jane"}},
       ',',
       TTextEncoding::Utf16Le},
      {"full names in a Name column",
       "Name,Email\n\"M\xC3\xBCller, Hans\",h@x\nJane Doe,j@x\nCher,c@x\n",
       {{"M\xFCller", "Hans"}, {"Doe", "Jane"}, {"Cher", ""}}},
      {"full names with particles, titles, suffixes and blanks, in Windows-1252",
       "Full Name;Email\r\nDr. Jos\xE9 de la Cruz;j@x\r\n\"King, Martin Luther, Jr.\";k@x\r\n"
       "\"Anna \t Lisa   M\xFCller\";a@x\r\n",
       {{"de la Cruz", "Jos\xE9"}, {"King Jr.", "Martin Luther"}, {"M\xFCller", "Anna Lisa"}},
       ';',
       TTextEncoding::Windows1252},
      {"a header in French capitals",
       "PR\xC3\x89NOM;NOM\nJean;Dupont\n",
       {{"Dupont", "Jean"}},
       ';'},
      {"a line of blanks in the middle",
       "LastName,FirstName\nDoe,Jane\n   \nRoe,Rick\n",
       {{"Doe", "Jane"}, {"Roe", "Rick"}}},
      {"apostrophes before formulas only",
       "LastName,FirstName\n'=SUM(A1),'-5\n'@x,'t Hooft\n''=y,'\n",
       {{"=SUM(A1)", "-5"}, {"@x", "'t Hooft"}, {"'=y", "'"}}},
      {"two columns without a header", "Doe,Jane\nRoe,Rick\n", {{"Doe", "Jane"}, {"Roe", "Rick"}}},
  };
  for (const auto& Case : Cases) {
    const TCsvImportResult Result = ReadCsvNames(Case.Bytes, 0);
    // A refused file ends the whole test here, since its names and layout are not worth comparing;
    // the checks below let the remaining cases run on.
    ASSERT_TRUE(Result.Ok()) << Case.What << ": " << CsvProblemText(Result.Problem) << " at "
                             << Result.Line << ":" << Result.Column;
    EXPECT_EQ(NamesOf(Result), Case.Names) << Case.What;
    // A file with a single column holds no separator at all, and the layout must then still report
    // the comma.
    EXPECT_EQ(Result.Layout.Separator, Case.Separator) << Case.What;
    // Plain ASCII reads the same in UTF-8 and Windows-1252; such files must be reported as UTF-8.
    EXPECT_EQ(Result.Layout.Encoding, Case.Encoding) << Case.What;
  }
}

TEST(CsvFromOtherProgramsTest, EachFileThatCannotBeImportedIsRefusedWithItsReason) {
  const struct {
    const char* What;
    // The .xlsx bytes are built with an explicit length of 10, because a plain literal would end
    // at its first zero byte, after five bytes.
    std::string Bytes;
    TCsvProblem Problem;
  } Cases[] = {
      {"an .xlsx chosen by mistake",
       std::string("PK\x03\x04\x14\x00\x06\x00\x08\x00", 10) + "[Content_Types].xml",
       TCsvProblem::NotText},
      {"a PDF", "%PDF-1.4\n1 0 obj\n", TCsvProblem::NotText},
      {"more than two columns and no header", "Doe,Jane,j@x\nRoe,Rick,r@x\n",
       TCsvProblem::NoNameColumn},
      {"a header naming no name", "Email,Phone\nj@x,555\n", TCsvProblem::NoNameColumn},
  };
  for (const auto& Case : Cases) {
    const TCsvImportResult Result = ReadCsvNames(Case.Bytes, 0);
    EXPECT_EQ(Result.Problem, Case.Problem) << Case.What;
    // A refusal must not hand over part of a list, even where rows such as "Doe,Jane,j@x" could be
    // split into fields.
    EXPECT_EQ(Result.Names.Count(), 0) << Case.What;
    EXPECT_STRNE(CsvProblemText(Result.Problem), "") << Case.What;
  }
  // The exact wording is pinned for this one reason, so changing the message means changing this
  // line too.
  EXPECT_STREQ(CsvProblemText(TCsvProblem::NotText), "not a CSV file: save it as CSV first");
}

TEST(CsvFromOtherProgramsTest, TheOptionsOverruleWhatIsDetected) {
  // Three columns without a header give no clue which ones hold the names, so this import depends
  // on the column options.
  const std::string File = "Doe;Jane;j@x\nRoe;Rick;r@x\n";
  TCsvImportOptions Options;
  // Columns count from 1 and the order is swapped on purpose: field 2, "Jane", becomes the last
  // name and field 1, "Doe", the first.
  Options.LastNameColumn = 2;
  Options.FirstNameColumn = 1;
  EXPECT_EQ(NamesOf(ReadCsvNames(File, 0, nullptr, Options)),
            (std::vector<TNames>{{"Jane", "Doe"}, {"Rick", "Roe"}}));

  // Each block starts from default options, or the column numbers of the block before would still
  // apply.
  Options = {};
  // Forcing the comma makes "a;b" one field, although the semicolon could also split the line.
  Options.Separator = ',';
  Options.LastNameColumn = 1;
  // With no first name column, "c" is dropped and the first name stays empty.
  Options.FirstNameColumn = TCsvImportOptions::kNoColumn;
  EXPECT_EQ(NamesOf(ReadCsvNames("a;b,c\n", 0, nullptr, Options)),
            (std::vector<TNames>{{"a;b", ""}}));

  Options = {};
  Options.Header = TCsvImportOptions::THeader::No;  // "Name" is a person here
  // Giving both names the same column makes the field a full name to be split: "Jane Doe" becomes
  // Doe and Jane, while the single word "Name" is a last name alone.
  Options.LastNameColumn = Options.FirstNameColumn = 1;
  EXPECT_EQ(NamesOf(ReadCsvNames("Name\nJane Doe\n", 0, nullptr, Options)),
            (std::vector<TNames>{{"Name", ""}, {"Doe", "Jane"}}));

  Options = {};
  Options.Encoding = TTextEncoding::Windows1252;  // the text is UTF-8, read as asked
  // C3 and BC are each taken as a Windows-1252 character, so the stored name has the same bytes as
  // the file and is one character longer than the UTF-8 reading.
  EXPECT_EQ(NamesOf(ReadCsvNames("M\xC3\xBCller\n", 0, nullptr, Options)),
            (std::vector<TNames>{{"M\xC3\xBCller", ""}}));

  Options = {};
  Options.LastNameColumn = 5;  // not in the file
  // A column beyond the row's two fields refuses the file instead of importing empty names.
  EXPECT_EQ(ReadCsvNames("a,b\n", 0, nullptr, Options).Problem, TCsvProblem::NoNameColumn);
}

// One name the table cannot store: listed with its line, column, value and
// character; then refused, skipped or stored with the nearest letters, as
// the user chooses.
TEST(CsvFromOtherProgramsTest, EveryProblemIsListedAndTheUserChoosesWhatHappens) {
  const std::string File =
      "LastName,FirstName\n"
      "Dvo\xC5\x99\xC3\xA1k,Anton\xC3\xADn\n"
      "Doe,Jane\n"
      "\xC5\x81ukasz,\"Line\nbreak\"\n"
      "Smith,\"Tab\there\"\n"
      "Zeta,\xCE\xA9mega\n"
      "a,b,c\n";
  const TCsvImportResult Refused = ReadCsvNames(File, 0);
  // The result's own problem, line and column are those of the first entry in the list; reading
  // goes on after it to collect the others.
  EXPECT_EQ(Refused.Problem, TCsvProblem::UnstorableCharacter);
  EXPECT_EQ(Refused.Line, 2);
  EXPECT_EQ(Refused.Column, 1);
  ASSERT_EQ(Refused.Problems.size(), 6u);
  const struct {
    TCsvProblem Problem;
    int64_t Line;
    // For a wrong field count the column is that of the first field too many, here 3 for "c".
    int32_t Column;
    // The value is the whole field in UTF-8 as the file has it, since its stored form may not
    // exist.
    const char* Value;
    const char* Reason;
  } Listed[] = {
      {TCsvProblem::UnstorableCharacter, 2, 1, "Dvo\xC5\x99\xC3\xA1k",
       "the table cannot store \"\xC5\x99\" (U+0159)"},
      {TCsvProblem::UnstorableCharacter, 4, 1, "\xC5\x81ukasz",
       "the table cannot store \"\xC5\x81\" (U+0141)"},
      {TCsvProblem::LineBreakOrTab, 4, 2, "Line\nbreak", "the name holds a line break or a tab"},
      {TCsvProblem::LineBreakOrTab, 6, 2, "Tab\there", "the name holds a line break or a tab"},
      {TCsvProblem::UnstorableCharacter, 7, 2, "\xCE\xA9mega",
       "the table cannot store \"\xCE\xA9\" (U+03A9)"},
      {TCsvProblem::WrongFieldCount, 8, 3, "c",
       "3 fields where the first row has 2: is the separator right?"},
  };
  for (size_t i = 0; i < std::size(Listed); ++i) {
    const TCsvRowProblem& Problem = Refused.Problems[i];
    EXPECT_EQ(Problem.Problem, Listed[i].Problem) << i;
    EXPECT_EQ(Problem.Line, Listed[i].Line) << i;
    EXPECT_EQ(Problem.Column, Listed[i].Column) << i;
    EXPECT_EQ(Problem.Value, Listed[i].Value) << i;
    EXPECT_EQ(CsvRowProblemText(Problem), Listed[i].Reason) << i;
  }
  EXPECT_EQ(Refused.ProblemRows, 5);
  EXPECT_EQ(Refused.Rows, 6);

  TCsvImportOptions Skip;
  Skip.SkipBadRows = true;
  const TCsvImportResult Skipped = ReadCsvNames(File, 0, nullptr, Skip);
  // Skipping turns the same problems into a successful import, with 6 - 5 = 1 row left.
  EXPECT_TRUE(Skipped.Ok());
  EXPECT_EQ(Skipped.SkippedRows, 5);
  EXPECT_EQ(NamesOf(Skipped), (std::vector<TNames>{{"Doe", "Jane"}}));

  TCsvImportOptions Nearest;
  Nearest.ReplaceCharacters = true;
  Nearest.SkipBadRows = true;  // Omega has no nearest letter, nor the row its field
  const TCsvImportResult Replaced = ReadCsvNames(File, 0, nullptr, Nearest);
  EXPECT_TRUE(Replaced.Ok());
  EXPECT_EQ(NamesOf(Replaced), (std::vector<TNames>{{"Dvor\xE1k", "Anton\xEDn"},
                                                    {"Doe", "Jane"},
                                                    {"Lukasz", "Line break"},
                                                    {"Smith", "Tab here"}}));
  // Single names are counted, not rows: two last names lost a letter's mark and two first names
  // lost a break or tab, spread over three rows.
  EXPECT_EQ(Replaced.ChangedNames, 4);
  // The two rows are the one with Omega and the one with three fields; without SkipBadRows they
  // would still be problems.
  EXPECT_EQ(Replaced.SkippedRows, 2);
}

// A stray quote stops the parser in its row; that row counts and is skipped
// like any other, also right after another row with a problem.
TEST(CsvFromOtherProgramsTest, ARowWithAStrayQuoteIsCountedAndSkippedLikeAnyOther) {
  TCsvImportOptions Skip;
  Skip.SkipBadRows = true;
  const TCsvImportResult Result =
      ReadCsvNames("LastName,FirstName\nA,B\nZ,\xCE\xA9\nSm\"ith,X\nC,D\n", 0, nullptr, Skip);
  EXPECT_TRUE(Result.Ok());
  // The four rows are A, Z, the one with the quote, and C. Finding C shows that parsing picks up
  // again on the line after the stray quote.
  EXPECT_EQ(Result.Rows, 4);
  EXPECT_EQ(Result.ProblemRows, 2);
  EXPECT_EQ(Result.SkippedRows, 2);
  EXPECT_EQ(NamesOf(Result), (std::vector<TNames>{{"A", "B"}, {"C", "D"}}));
}

// A UTF-8 file with one bad byte is not read as Windows-1252 (which would
// garble every accent): the byte is a problem, placed, with a hint.
TEST(CsvFromOtherProgramsTest, OneBadByteInAUtf8FileIsPlacedNotReadAsAnotherCodePage) {
  const TCsvImportResult Result =
      ReadCsvNames(kBom + "LastName,FirstName\nM\xC3\xBCller,Hans\nRen\xE9,X\n", 0);
  EXPECT_EQ(Result.Problem, TCsvProblem::InvalidUtf8);
  ASSERT_EQ(Result.Problems.size(), 1u);
  EXPECT_EQ(Result.Problems[0].Line, 3);
  // The column is the field's number, not the byte's place in the line: E9 is the fourth byte of
  // field 1.
  EXPECT_EQ(Result.Problems[0].Column, 1);
  EXPECT_EQ(CsvRowProblemText(Result.Problems[0]),
            "the byte 0xE9 is not UTF-8: is the file's encoding Windows-1252?");
}

// Adds nothing to the fixture; it gives the tests that need a real folder a suite name of their
// own.
class CsvFileTest : public TCsvTest {};

TEST_F(CsvFileTest, AFifoAFolderAndAHugeFileAreRefusedAtOnceWithoutReading) {
  const std::string Fifo = PathOf("pipe.csv");
  // Opening a pipe for reading normally waits for a writer, and none comes here, so the import has
  // to check the file's kind without such a wait.
  ASSERT_EQ(::mkfifo(Fifo.c_str(), 0600), 0);
  const std::string Huge = PathOf("huge.csv");
  {
    // The unnamed stream closes at the end of this statement, so its bytes are in the file before
    // the next line changes the size.
    std::ofstream(Huge, std::ios::binary) << "Doe,Jane\n";
    std::filesystem::resize_file(Huge, kMostCsvFileBytes + 1);  // sparse: no disk used
  }
  // PathOf("") is the test folder itself, and /dev/zero would supply bytes without end.
  const struct {
    std::string Path;
    TCsvProblem Problem;
  } Cases[] = {
      {Fifo, TCsvProblem::NotRegularFile},
      {PathOf(""), TCsvProblem::NotRegularFile},
      {"/dev/zero", TCsvProblem::NotRegularFile},
      {Huge, TCsvProblem::FileTooBig},
      {PathOf("missing.csv"), TCsvProblem::Unreadable},
  };
  for (const auto& Case : Cases) {
    const auto Start = std::chrono::steady_clock::now();
    EXPECT_EQ(ReadCsvFile(Case.Path, {}, 0).Problem, Case.Problem) << Case.Path;
    // The preview's reader must refuse with the same reason as the full import.
    EXPECT_EQ(ReadCsvFileHead(Case.Path).Problem, Case.Problem) << Case.Path;
    EXPECT_LT(std::chrono::steady_clock::now() - Start, std::chrono::seconds(1)) << Case.Path;
  }
}

TEST_F(CsvFileTest, AFileGrowingWhileItIsReadIsRefused) {
  const std::string Path = PathOf("growing.csv");
  std::string File = "LastName,FirstName\n";
  // The rows come to about 1.6 million bytes, to give the reader progress to report while it
  // works.
  for (int i = 0; i < 100000; ++i) File += "Name" + std::to_string(i) + ",First\n";
  WriteFile(Path, File);
  // The writer adds a half-written row while the import reads.
  class TWriter final : public TStepProgress {
   public:
    explicit TWriter(std::string Path) : FPath(std::move(Path)) {}
    bool Step(int64_t Done, int64_t) override {
      // Waiting for Done above zero puts the change after reading has begun, and the flag keeps it
      // to a single append.
      if (Done > 0 && !FWrote) {
        std::ofstream(FPath, std::ios::binary | std::ios::app) << "Grow4202,Na";
        FWrote = true;
      }
      // Returning true lets the import continue, so the refusal comes from the changed file and
      // not from a cancel.
      return true;
    }

   private:
    std::string FPath;
    bool FWrote = false;
  } Writer(Path);
  const TCsvImportResult Result = ReadCsvFile(Path, {}, 0, &Writer);
  EXPECT_EQ(Result.Problem, TCsvProblem::FileChanged);

  // Read again once complete, it imports whole.
  std::ofstream(Path, std::ios::binary | std::ios::app) << "me\n";
  const TCsvImportResult Again = ReadCsvFile(Path, {}, 0);
  ASSERT_TRUE(Again.Ok()) << CsvProblemText(Again.Problem);
  EXPECT_EQ(Again.Names.Count(), 100001);
  // The last row was completed in two writes, "Na" and then "me"; its index is 100000 because the
  // header is not counted.
  EXPECT_EQ(Again.Names.FirstName(100000), "Name");
}

TEST_F(CsvFileTest, AFileReadFromDiskGivesWhatItsBytesGiveAndStopsOnCancel) {
  const std::string Path = PathOf("names.csv");
  std::string File = "Nachname;Vorname;Betrag\r\n";
  // These rows are plain ASCII, so nothing in them tells the encoding. Their "1,5" also puts a
  // comma in each row, though the semicolon is the separator.
  for (int i = 0; i < 200000; ++i) File += "Name" + std::to_string(i) + ";Vor;1,5\r\n";
  File +=
      "M\xFC"
      "ller;J\xFCrgen;2,5\r\n";  // the first accent, far past the head
  WriteFile(Path, File);
  const TCsvImportResult FromDisk = ReadCsvFile(Path, {}, 0);
  ASSERT_TRUE(FromDisk.Ok()) << CsvProblemText(FromDisk.Problem);
  // This file has no mark and FC is not valid UTF-8, so the whole file is taken as Windows-1252,
  // unlike the marked file with one bad byte above.
  EXPECT_TRUE(FromDisk.ReadAsCp1252);
  EXPECT_EQ(FromDisk.Names.Count(), 200001);
  EXPECT_EQ(FromDisk.Names.LastName(200000), "M\xFCller");
  const TCsvImportResult InMemory = ReadCsvNames(File, 0);
  ASSERT_TRUE(InMemory.Ok());
  EXPECT_EQ(FromDisk.Names.FirstName(123456), InMemory.Names.FirstName(123456));

  class TCancelSecond final : public TStepProgress {
   public:
    // The first call returns true and the second false, so the cancel comes once work is under
    // way.
    bool Step(int64_t, int64_t) override { return ++FSteps < 2; }
    int FSteps = 0;
  } Cancel;
  EXPECT_EQ(ReadCsvFile(Path, {}, 0, &Cancel).Problem, TCsvProblem::Cancelled);

  const std::string Zip = PathOf("book.xlsx");
  WriteFile(Zip, std::string("PK\x03\x04\x14\x00\x06\x00", 8) + std::string(5000, 'x'));
  EXPECT_EQ(ReadCsvFile(Zip, {}, 0).Problem, TCsvProblem::NotText);
  EXPECT_EQ(ReadCsvFileHead(Zip).Problem, TCsvProblem::NotText);
}

TEST_F(CsvFileTest, ThePreviewReadsOnlyTheRowsItShows) {
  std::string File = "LastName,FirstName\n";
  for (int i = 0; i < 5000; ++i) File += "Name" + std::to_string(i) + ",First\n";
  const std::string Head = File.substr(0, 1000);  // cuts a row
  // The false says that the text stops short of the file's end. The limit of 1000 rows is more
  // than the head holds, so here the cut decides where the preview ends.
  const TCsvImportResult Cut = PreviewCsvNames(Head, false, {}, 0, 1000);
  EXPECT_TRUE(Cut.Ok());
  EXPECT_TRUE(Cut.Partial);
  EXPECT_EQ(Cut.Names.Count(), Cut.Rows);
  EXPECT_GT(Cut.Rows, 50);
  // The 1000 bytes hold the header, rows 0 to 75 and then "Nam" of row 76. The cut piece must not
  // appear as a name, so the last one shown has to match its own index.
  EXPECT_EQ(Cut.Names.LastName(Cut.Rows - 1), "Name" + std::to_string(Cut.Rows - 1));

  const TCsvImportResult First = PreviewCsvNames(File, true, {}, 0, 20);
  EXPECT_EQ(First.Names.Count(), 20);
  // All the bytes were given this time, but 20 of 5000 rows are shown, which also counts as
  // partial.
  EXPECT_TRUE(First.Partial);
}

}  // namespace

// A file too large in one of its parts is refused for that part, with its
// line and column, not as one that changed while it was read: reading it
// again would never help.
TEST_F(CsvFileTest, EachOversizePartIsRefusedForItself) {
  // One megabyte of a single letter; two in a row make one field or one open quote too long.
  const std::string Mb(size_t{1} << 20, 'x');
  std::string Columns = "A,B\nSmith,";
  while (Columns.size() < (size_t{3} << 20) / 2) Columns += "y,";
  // Pieces of 4000 letters make about 525 fields, each short and far fewer than 10,000, so the
  // row's total length is what gets refused.
  std::string Row = "A,B\nSmith,";
  while (Row.size() < (size_t{2} << 20)) Row += std::string(4000, 'r') + ",";
  const struct {
    const char* What;
    std::string Bytes;
    int64_t RecordsInTable;
    TCsvProblem Problem;
    int64_t Line;
    // Zero is the column expected when the row as a whole is at fault, and -1 stands for any
    // column past 10,000.
    int32_t Column;
  } Cases[] = {
      {"a field of two megabytes", "A,B\nSmith,John\nDoe," + Mb + Mb + "\n", 0,
       TCsvProblem::FieldTooLong, 3, 2},
      {"a quote never closed before a megabyte more", "A,B\nDoe,\"Jane\n" + Mb + Mb + "\n", 0,
       TCsvProblem::UnclosedQuote, 2, 2},
      // Placed at the column the read stopped at, past the 10,000th.
      {"a row of columns without end", Columns, 0, TCsvProblem::TooManyColumns, 2, -1},
      {"a row of two megabytes", Row + "\n", 0, TCsvProblem::RowTooLong, 2, 0},
      {"more rows than the table has room for", "Smith,John\nDoe,Jane\nRoe,Rick\n",
       NameTable::kMaxRecords - 2, TCsvProblem::TooManyRows, 3, 1},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.What);
    // Another megabyte follows each case, so unread bytes remain where the import gives up, and
    // that early stop must not be reported as FileChanged. Writing replaces the file of the case
    // before.
    WriteFile(PathOf("big.csv"), Case.Bytes + std::string(size_t{1} << 20, 'z'));
    const TCsvImportResult Result = ReadCsvFile(PathOf("big.csv"), {}, Case.RecordsInTable);
    EXPECT_EQ(Result.Problem, Case.Problem) << CsvProblemText(Result.Problem);
    EXPECT_EQ(Result.Line, Case.Line);
    if (Case.Column >= 0) {
      EXPECT_EQ(Result.Column, Case.Column);
    } else {
      EXPECT_GT(Result.Column, 10000);
    }
  }
}
