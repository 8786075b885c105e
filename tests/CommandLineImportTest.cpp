// The command line's import and what it tells a script's author: columns the
// header does not name, names the table already holds, notices and hints only
// when they say something, and a wait for another copy's work.
#include <unistd.h>

#include <QThread>

#include "support/CommandLineFixture.h"

namespace {

// Imports small CSV files into a table through the program's command line and checks the exit
// code, the words on standard error and what the table holds afterwards. Every run starts from a
// freshly written table of the same three records, so no case sees the rows of another. ThreeAnd
// builds the expected contents: those three, with IDs 0 to 2, followed by the added ones in file
// order, which is why imported IDs start at 3. Refused imports are compared byte for byte instead.
std::vector<TNameRecord> ThreeAnd(std::vector<TNameRecord> Added) {
  std::vector<TNameRecord> All = kCommandLineThree;
  All.insert(All.end(), Added.begin(), Added.end());
  return All;
}

}  // namespace

// A header that names one name column and leaves a column the other name
// could be in is refused, naming the columns and the option that chooses.
TEST_F(CommandLineTest, AHeaderThatNamesOnlyOneNameColumnIsRefusedNamingTheColumns) {
  // In the encoding case the bytes EF BB BF, read as Windows-1252, are three ordinary characters
  // stuck to the front of LastName, so the header no longer matches, and the message has to name
  // the mark as the cause.
  const struct {
    const char* Name;
    QByteArray Csv;
    QStringList Options;
    QString Said;
  } Cases[] = {
      {"a full-name column beside FirstName",
       "Name,FirstName\nSmith,John\n",
       {},
       "no column for LastName: the header's columns are 1 \"Name\", 2 \"FirstName\"; choose "
       "with --last-name-column N"},
      {"an unknown column beside LastName",
       "LastName,Rufname\nSmith,John\n",
       {},
       "no column for FirstName: the header's columns are 1 \"LastName\", 2 \"Rufname\"; choose "
       "with --first-name-column N"},
      {"UTF-8 with its mark read as Windows-1252",
       "\xEF\xBB\xBFLastName,FirstName\nSmith,John\n",
       {"--encoding", "windows-1252"},
       "byte-order mark"},
      {"three columns and no header",
       "Smith,John,x@y.org\n",
       {},
       "no column for LastName or FirstName: the first row holds 1 \"Smith\""},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    WriteTable(kCommandLineThree, 3);
    // The whole file is kept, not just its records, so a refused import that touched even the
    // header would fail the comparison.
    const std::string Before = FileBytes();
    WriteText("in.csv", C.Csv);
    const TProgramRun Result =
        Run(QStringList{"--table", Table(), "--import", InFolder("in.csv")} + C.Options);
    EXPECT_EQ(Result.Exit, 1);
    EXPECT_TRUE(Result.Err.contains(C.Said)) << Result.Err.toStdString();
    EXPECT_TRUE(Result.Err.contains("nothing was written"));
    EXPECT_EQ(FileBytes(), Before);
  }
}

TEST_F(CommandLineTest, TheNamesPeopleGiveTheirColumnsFindThem) {
  // The headers differ in language, separator, column order and an extra Email column, yet all
  // must give the same record. A swapped pair would show up as "John", "Smith".
  const struct {
    QByteArray Csv;
  } Cases[] = {
      {"Family,FirstName\nSmith,John\n"},
      {"Nom de famille;Pr\xC3\xA9nom\nSmith;John\n"},
      {"Last,First\nSmith,John\n"},
      {"Given Name,Family\nJohn,Smith\n"},
      {"First,Last,Email\nJohn,Smith,j@s.org\n"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Csv.toStdString());
    WriteTable(kCommandLineThree, 3);
    WriteText("in.csv", C.Csv);
    const TProgramRun Result = Run({"--table", Table(), "--import", InFolder("in.csv")});
    EXPECT_EQ(Result.Exit, 0) << Result.Err.toStdString();
    EXPECT_EQ(AllSlots(), ThreeAnd({{3, "Smith", "John"}}));
  }
}

TEST_F(CommandLineTest, AColumnTheFileDoesNotHaveIsAWrongArgument) {
  WriteTable(kCommandLineThree, 3);
  const std::string Before = FileBytes();
  WriteText("in.csv", "A,B,C\nSmith,John,x\n");
  const TProgramRun Result =
      Run({"--table", Table(), "--import", InFolder("in.csv"), "--last-name-column", "9"});
  // Exit code 2 stands for a wrong argument, while the refused files in the other tests give 1.
  // Columns count from 1, so 9 is beyond the three there are.
  EXPECT_EQ(Result.Exit, 2);
  EXPECT_TRUE(Result.Err.contains("--last-name-column 9: " + InFolder("in.csv") +
                                  " has 3 columns (1 \"A\", 2 \"B\", 3 \"C\")"))
      << Result.Err.toStdString();
  EXPECT_EQ(FileBytes(), Before);
}

TEST_F(CommandLineTest, ImportingTheSameNamesAgainSaysSoAndSkipExistingLeavesThemOut) {
  WriteTable(kCommandLineThree, 3);
  WriteText("in.csv", "LastName,FirstName\nBaker,Bob\nCole,Cid\nDoe,Dan\n");
  const TProgramRun Again = Run({"--table", Table(), "--import", InFolder("in.csv")});
  EXPECT_EQ(Again.Exit, 0) << Again.Err.toStdString();
  EXPECT_TRUE(
      Again.Err.contains("2 of the 3 names were already in the table and were imported "
                         "again (--skip-existing leaves them out)"))
      << Again.Err.toStdString();
  // Baker and Cole are already records 1 and 2. Without the option they are stored a second time
  // under new IDs, and the notice does not make the run a failure.
  EXPECT_EQ(AllSlots(), ThreeAnd({{3, "Baker", "Bob"}, {4, "Cole", "Cid"}, {5, "Doe", "Dan"}}));

  // The table is written anew because the first run added Doe too; left as it was, all three names
  // would be skipped.
  WriteTable(kCommandLineThree, 3);
  const TProgramRun Skipped =
      Run({"--table", Table(), "--import", InFolder("in.csv"), "--skip-existing"});
  EXPECT_EQ(Skipped.Exit, 0) << Skipped.Err.toStdString();
  EXPECT_TRUE(Skipped.Err.contains("2 of the 3 names were already in the table and were left out"));
  EXPECT_TRUE(Skipped.Err.contains("1 record imported"));
  // Rows left out use up no ID: Doe gets 3 here, but 5 in the run above.
  EXPECT_EQ(AllSlots(), ThreeAnd({{3, "Doe", "Dan"}}));
}

TEST_F(CommandLineTest, NoticesAndHintsComeOnlyWhereTheyTellSomething) {
  // FC cannot occur in UTF-8, so the first file is recognised as Windows-1252 and the user is
  // told; with the encoding given, the same notice would say nothing new. The last two rows are
  // valid UTF-8: ř has a near letter to offer, the Chinese character has none, so its hint must
  // not mention replacing.
  const struct {
    const char* Name;
    QByteArray Csv;
    QStringList Options;
    int Exit;
    const char* Said;
    const char* NotSaid;
  } Cases[] = {
      {"Windows-1252 detected", "M\xFCller,J\xFCrgen\n", {}, 0, "was read as Windows-1252", ""},
      {"Windows-1252 given",
       "M\xFCller,J\xFCrgen\n",
       {"--encoding", "windows-1252"},
       0,
       "",
       "was read as Windows-1252"},
      {"a letter with a near one",
       "Dvo\xC5\x99\xC3\xA1k,Anton\n",
       {},
       1,
       "--replace-characters stores the nearest letters",
       ""},
      {"a letter without one",
       "\xE4\xB8\xAD,Anton\n",
       {},
       1,
       "--skip-bad-rows leaves them out",
       "--replace-characters"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    WriteTable(kCommandLineThree, 3);
    WriteText("in.csv", C.Csv);
    const TProgramRun Result =
        Run(QStringList{"--table", Table(), "--import", InFolder("in.csv")} + C.Options);
    EXPECT_EQ(Result.Exit, C.Exit) << Result.Err.toStdString();
    EXPECT_TRUE(Result.Err.contains(C.Said)) << Result.Err.toStdString();
    // Every string contains the empty one, so without this guard a case that forbids nothing would
    // fail.
    if (*C.NotSaid) {
      EXPECT_FALSE(Result.Err.contains(C.NotSaid)) << Result.Err.toStdString();
    }
  }
}

// Another copy's long work holds the lock past the 2 s a save waits: the
// import says it waits, and goes in once the lock is given back.
TEST_F(CommandLineTest, AnImportWaitsForAnotherCopysLongWorkToFinish) {
  WriteTable(kCommandLineThree, 3);
  WriteText("in.csv", "Doe,Dan\n");
  const int Lock = TakeForeignLock();
  ASSERT_GE(Lock, 0);
  // The process is started by hand because the lock has to be released while the import is still
  // running.
  QProcess Process;
  QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
  // Only the child's environment loses these variables, so the import has to work with no display
  // to connect to.
  for (const char* Name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) Env.remove(Name);
  Process.setProcessEnvironment(Env);
  Process.start(NAMEFORM_PROGRAM_PATH, {"--table", Table(), "--import", InFolder("in.csv")});
  // 3.5 s outlasts the 2 s wait by enough to cover the program's start. Closing the descriptor
  // afterwards gives the lock back; until then the import cannot finish.
  QThread::msleep(3500);
  ::close(Lock);
  // The exit code and the complete error text are there only once the process has ended.
  ASSERT_TRUE(Process.waitForFinished(30000));
  const QString Err = QString::fromUtf8(Process.readAllStandardError());
  EXPECT_EQ(Process.exitCode(), 0) << Err.toStdString();
  EXPECT_TRUE(
      Err.contains("another copy of the program is working on the table; waiting for it "
                   "to finish"))
      << Err.toStdString();
  // The waiting import must add its row exactly once.
  EXPECT_EQ(AllSlots(), ThreeAnd({{3, "Doe", "Dan"}}));
}
