// vCard files on the command line, run as a script runs the program: chosen
// by the file's ending (.vcf, .vcard, any case), an import's also by its
// content, and --format overruling both; the statuses and messages are the
// CSV import's and export's.
#include "support/CommandLineFixture.h"

namespace {

const QByteArray kThreeCards =
    "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Able;Ann;;;\r\nFN:Ann Able\r\nEND:VCARD\r\n"
    "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Baker;Bob;;;\r\nFN:Bob Baker\r\nEND:VCARD\r\n"
    "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Cole;Cid;;;\r\nFN:Cid Cole\r\nEND:VCARD\r\n";

}  // namespace

// An export to a name ending in .vcf or .vcard writes a card per record;
// the import of that file appends the same names again.
TEST_F(CommandLineTest, AVcardFileIsExportedAndImportedByItsNamesEnding) {
  for (const char* Name : {"names.vcf", "NAMES.VCARD"}) {
    SCOPED_TRACE(Name);
    WriteTable(kCommandLineThree, 3);
    const TProgramRun Out = Run({"--table", Table(), "--export", InFolder(Name)});
    EXPECT_EQ(Out.Exit, 0) << Out.Err.toStdString();
    EXPECT_EQ(Out.Err, "nameform: 3 records exported to " + InFolder(Name) + "\n");
    EXPECT_EQ(ReadText(Name), kThreeCards);

    const TProgramRun In = Run({"--table", Table(), "--import", InFolder(Name)});
    EXPECT_EQ(In.Exit, 0) << In.Err.toStdString();
    EXPECT_TRUE(In.Err.endsWith("nameform: 3 records imported from " + InFolder(Name) + " into " +
                                Table() + "\n"))
        << In.Err.toStdString();
    std::vector<TNameRecord> Expected = kCommandLineThree;
    for (int32_t i = 0; i < 3; ++i)
      Expected.push_back({3 + i, kCommandLineThree[i].LastName, kCommandLineThree[i].FirstName});
    EXPECT_EQ(AllSlots(), Expected);
    QFile::remove(Table());
  }
}

// A vCard file under any name is imported as one; --format says what a file
// is whatever its name or content, and is how the standard streams carry
// vCard.
TEST_F(CommandLineTest, AVcardIsToldByItsContentAndFormatOverrulesNameAndContent) {
  const struct {
    const char* What;
    QStringList Arguments;  // after --table
    QByteArray Input;       // the file in.*, or standard input for "-"
    const char* Stored;     // the LastName appended
  } Cases[] = {
      {"vCard content under a .txt name", {"--import", "in.txt"}, kThreeCards, "Able"},
      {"CSV content under a .vcf name, --format csv",
       {"--format", "csv", "--import", "in.vcf"},
       "LastName,FirstName\nDoe,Dan\n",
       "Doe"},
      {"vCard on standard input", {"--format", "VCARD", "--import", "-"}, kThreeCards, "Able"},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.What);
    WriteTable(kCommandLineThree, 3);
    QStringList Arguments = {"--table", Table()};
    for (const QString& Argument : Case.Arguments)
      Arguments << (Argument.startsWith("in.") ? InFolder(Argument) : Argument);
    const bool FromInput = Case.Arguments.last() == "-";
    if (!FromInput) WriteText(Case.Arguments.last(), Case.Input);
    const TProgramRun Result =
        Run(Arguments, NAMEFORM_PROGRAM_PATH, FromInput ? Case.Input : QByteArray());
    EXPECT_EQ(Result.Exit, 0) << Result.Err.toStdString();
    const std::vector<TNameRecord> Slots = AllSlots();
    ASSERT_GE(Slots.size(), 4u);
    EXPECT_EQ(Slots[3].LastName, Case.Stored);
    QFile::remove(Table());
  }

  WriteTable(kCommandLineThree, 3);
  const TProgramRun Out = Run({"--table", Table(), "--format", "vcard", "--export", "-"});
  EXPECT_EQ(Out.Exit, 0) << Out.Err.toStdString();
  EXPECT_EQ(Out.OutBytes, kThreeCards);
  EXPECT_EQ(Out.Err, "nameform: 3 records exported to standard output\n");
  const TProgramRun Csv =
      Run({"--table", Table(), "--format", "csv", "--export", InFolder("out.vcf")});
  EXPECT_EQ(Csv.Exit, 0) << Csv.Err.toStdString();
  EXPECT_TRUE(ReadText("out.vcf").startsWith("\xEF\xBB\xBFID,LastName,FirstName\r\n"));

  const TProgramRun Help = Run({"--help"});
  EXPECT_TRUE(Help.Out.contains("--format <name>")) << Help.Out.toStdString();
  EXPECT_TRUE(Help.Out.contains(".vcf"));
}

// A card with a problem refuses the file, naming the line, the property and
// the reason, with the options that would help; --skip-bad-rows imports the
// rest. A wrong --format, or a CSV-only option with a vCard file, is a wrong
// argument.
TEST_F(CommandLineTest, AVcardFilesProblemsNameLineAndPropertyAndWrongArgumentsExitWithTwo) {
  WriteTable(kCommandLineThree, 3);
  const std::string Before = FileBytes();
  WriteText("bad.vcf",
            "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Dvo\xC5\x99\xC3\xA1k;Jan;;;\r\nEND:VCARD\r\n"
            "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Doe;Dan;;;\r\nEND:VCARD\r\n");
  const TProgramRun Refused = Run({"--table", Table(), "--import", InFolder("bad.vcf")});
  EXPECT_EQ(Refused.Exit, 1);
  EXPECT_TRUE(Refused.Err.contains(InFolder("bad.vcf") +
                                   ": line 3, N: the table cannot store \"\u0159\" (U+0159)"))
      << Refused.Err.toStdString();
  EXPECT_TRUE(Refused.Err.contains(
      "1 cards with problems (--skip-bad-rows leaves them out, --replace-characters stores the "
      "nearest letters); nothing was written"))
      << Refused.Err.toStdString();
  EXPECT_EQ(FileBytes(), Before);

  const TProgramRun Skipped =
      Run({"--table", Table(), "--skip-bad-rows", "--import", InFolder("bad.vcf")});
  EXPECT_EQ(Skipped.Exit, 0) << Skipped.Err.toStdString();
  EXPECT_TRUE(Skipped.Err.contains("1 cards with problems were left out"));
  EXPECT_EQ(AllSlots().back(), (TNameRecord{3, "Doe", "Dan"}));

  const struct {
    QStringList Arguments;
    const char* Says;
  } Wrong[] = {
      {{"--format", "xml", "--export", "out.xml"}, "--format takes csv or vcard, not xml"},
      {{"--separator", "tab", "--import", "bad.vcf"}, "--separator is for a CSV file"},
  };
  const std::string Now = FileBytes();
  for (const auto& Case : Wrong) {
    QStringList Arguments = {"--table", Table()};
    for (const QString& Argument : Case.Arguments)
      Arguments << (Argument.contains('.') ? InFolder(Argument) : Argument);
    const TProgramRun Result = Run(Arguments);
    EXPECT_EQ(Result.Exit, 2) << Result.Err.toStdString();
    EXPECT_TRUE(Result.Err.contains(Case.Says)) << Result.Err.toStdString();
    EXPECT_TRUE(Result.Err.contains("try nameform --help"));
  }
  EXPECT_EQ(FileBytes(), Now);
  EXPECT_FALSE(QFile::exists(InFolder("out.xml")));
}
