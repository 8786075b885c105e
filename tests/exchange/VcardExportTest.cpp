// The vCard export: one 3.0 card a record in UTF-8 with CRLF, values escaped
// and lines folded at 75 octets; written whole or not at all; and read back
// by the import, the same names.
#include <gtest/gtest.h>

#include "VcardFixture.h"
#include "exchange/CodePage.h"
#include "exchange/VcardExport.h"

namespace {

class VcardExportTest : public TCsvTest {
 protected:
  TCsvExportResult Export(const std::vector<TNameRecord>& Records,
                          std::optional<std::span<const int32_t>> Order = std::nullopt,
                          TOutputFiles& Files = PosixOutputFiles()) {
    TMemoryTable Table(NameTableBytes(Records));
    return ExportVcard(Table, Order, Files, PathOf("names.vcf"));
  }
  std::string Exported() { return ReadFile(PathOf("names.vcf")); }
};

std::string Card(const std::string& N, const std::string& Fn) {
  return "BEGIN:VCARD\r\nVERSION:3.0\r\nN:" + N + "\r\nFN:" + Fn + "\r\nEND:VCARD\r\n";
}

TEST_F(VcardExportTest, WritesACardPerRecordInUtf8WithItsValuesEscaped) {
  const TCsvExportResult Result = Export({
      {1, "Smith", "John"},
      {2, "M\xFCller", ""},
      {3, "", "Cher"},
      {4, "O'Brien, Jr.", "A;B\\C"},
      {5, "\x80uro", "Line\r\nBreak"},
      {6, "", ""},
  });
  EXPECT_EQ(Result.Status, TCsvExportStatus::Done);
  EXPECT_EQ(Result.Records, 6);
  EXPECT_EQ(Exported(), Card("Smith;John;;;", "John Smith") +
                            Card("M\xC3\xBCller;;;;", "M\xC3\xBCller") + Card(";Cher;;;", "Cher") +
                            Card("O'Brien\\, Jr.;A\\;B\\\\C;;;", "A\\;B\\\\C O'Brien\\, Jr.") +
                            Card("\xE2\x82\xAC"
                                 "uro;Line\\nBreak;;;",
                                 "Line\\nBreak \xE2\x82\xAC"
                                 "uro") +
                            Card(";;;;", ""));
}

TEST_F(VcardExportTest, WritesTheSlotsInTheOrderGiven) {
  const std::vector<int32_t> Order = {2, 0, 1};
  EXPECT_EQ(Export({{10, "A", "a"}, {11, "B", "b"}, {12, "C", "c"}}, Order).Status,
            TCsvExportStatus::Done);
  EXPECT_EQ(Exported(), Card("C;c;;;", "c C") + Card("A;a;;;", "a A") + Card("B;b;;;", "b B"));
}

// Lines of at most 75 octets, none cut inside a UTF-8 character or an
// escape, and each fold a CRLF and one blank that the reader drops.
TEST_F(VcardExportTest, FoldsLongLinesAt75OctetsWithoutCuttingACharacterOrAnEscape) {
  const std::string Wide(80, '\xE9');                // 160 octets in UTF-8
  const std::string Commas(80, ',');                 // 160 octets escaped
  const std::string Odd = "x" + Wide.substr(0, 79);  // cuts fall between odd octets
  ASSERT_EQ(Export({{1, Wide, Commas}, {2, Odd, "y"}}).Status, TCsvExportStatus::Done);
  const std::string File = Exported();
  std::string Unfolded;
  size_t Start = 0;
  for (size_t End; (End = File.find("\r\n", Start)) != std::string::npos; Start = End + 2) {
    const std::string Line = File.substr(Start, End - Start);
    EXPECT_LE(Line.size(), 75u) << Line;
    EXPECT_TRUE(IsValidUtf8(Line)) << Line;
    const size_t Backslashes = Line.size() - Line.find_last_not_of('\\') - 1;
    EXPECT_EQ(Backslashes % 2, 0u) << "an escape cut at a fold: " << Line;
    if (Line.starts_with(" "))
      Unfolded += Line.substr(1);
    else
      Unfolded += (Unfolded.empty() ? "" : "\n") + Line;
  }
  EXPECT_EQ(Start, File.size());
  std::string N = "N:";
  AppendCp1252AsUtf8(Wide, N);
  N += ";";
  for (int i = 0; i < 80; ++i) N += "\\,";
  EXPECT_NE(Unfolded.find("\n" + N + ";;;\n"), std::string::npos);
}

TEST_F(VcardExportTest, AFailedWriteOrCommitLeavesNoFile) {
  for (const int Write : {0, 1}) {
    TFailingOutputFiles Files;
    Files.FailWrite = Write;
    Files.FailCommit = Write == 0;
    EXPECT_EQ(Export({{1, "Smith", "John"}}, std::nullopt, Files).Status,
              TCsvExportStatus::WriteFailed);
    EXPECT_TRUE(FolderNames().empty());
  }
}

// Names with every character the escapes and folds touch, the longest
// names, accents and the code page's own letters come back as they were.
TEST_F(VcardExportTest, ExportThenImportGivesTheSameNames) {
  const std::vector<TNameRecord> Records = {
      {1, "Smith", "John"},
      {2, "O'Brien, Jr.", "Mary; Ann"},
      {3, std::string(80, '\xE9'), std::string(80, 'L')},
      {4, "Back\\slash", "\\"},
      {5, "\x80\x8A\x9F", "Zo\xEB"},
      {6, "de la Cruz", ""},
      {7, "", "Cher"},
      {8, "Comma,", ",Lead"},
  };
  ASSERT_EQ(Export(Records).Status, TCsvExportStatus::Done);
  const TVcardImportResult Read = ReadVcardNames(Exported(), 0);
  ASSERT_TRUE(Read.Ok()) << VcardProblemText(Read.Problem) << " at " << Read.Line;
  std::vector<TNames> Expected;
  for (const TNameRecord& Record : Records) Expected.push_back({Record.LastName, Record.FirstName});
  EXPECT_EQ(NamesOf(Read), Expected);
}

}  // namespace
