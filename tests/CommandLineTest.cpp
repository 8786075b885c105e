// The command line as a script runs it: the built program as a child process
// with no display (DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM unset), its
// table and files in the test's temporary folder. What it writes, its exit
// status and what stderr says are checked, and that a refused or failed run
// leaves the table and the target as they were.
#include <sys/stat.h>
#include <unistd.h>

#include <QRegularExpression>

#include "support/CommandLineFixture.h"

TEST_F(CommandLineTest, ExportWritesTheTableAsCsvWithoutADisplay) {
  // The second argument is the table's counter, the number the next new record gets; 3 follows the
  // IDs 0 to 2 already in use.
  WriteTable(kCommandLineThree, 3);
  const TProgramRun Result = Run({"--table", Table(), "--export", InFolder("names.csv")});
  EXPECT_EQ(Result.Exit, 0) << Result.Err.toStdString();
  // One line says what was written.
  EXPECT_EQ(Result.Err, "nameform: 3 records exported to " + InFolder("names.csv") + "\n");
  EXPECT_EQ(ReadText("names.csv"),
            "\xEF\xBB\xBFID,LastName,FirstName\r\n0,Able,Ann\r\n1,Baker,Bob\r\n2,Cole,Cid\r\n");
}

TEST_F(CommandLineTest, ImportAppendsTheNamesAsNewRecordsNumberedFromCounter) {
  // The counter stands at 7 although the highest ID is 2, so the new IDs show where they come
  // from: 7 and 8 from the counter, where the highest ID or the slot number would give 3 and 4.
  WriteTable(kCommandLineThree, 7);
  // The first row is recognised as headings and not stored, the quoted comma stays inside its
  // field, and C3 89 is one letter in UTF-8.
  WriteText("in.csv", "LastName,FirstName\nDoe,Dan\n\"Eve, Jr.\",\xC3\x89lise\n");
  const TProgramRun Result = Run({"--import", InFolder("in.csv"), "--table", Table()});
  EXPECT_EQ(Result.Exit, 0) << Result.Err.toStdString();
  std::vector<TNameRecord> Expected = kCommandLineThree;
  Expected.push_back({7, "Doe", "Dan"});
  // The table keeps one byte per character, so the two bytes C3 89 of the file are stored as the
  // single byte C9.
  Expected.push_back({8, "Eve, Jr.", "\xC9lise"});
  EXPECT_EQ(AllSlots(), Expected);
  EXPECT_EQ(Result.Err,
            "nameform: 2 records imported from " + InFolder("in.csv") + " into " + Table() + "\n");
  // The counter moves on by the number of records added: 7 + 2 = 9.
  EXPECT_EQ(HeaderCounter(), 9);
}

// Without --table the program works on MyInfo.dat beside its executable, the
// table its window shows: here a copy of the program in the test's folder.
TEST_F(CommandLineTest, WithoutTableTheProgramsOwnTableBesideItIsUsed) {
  WriteTable(kCommandLineThree, 3);
  const QString Copy = InFolder("nameform");
  // QFile::copy does not overwrite and takes the permissions along, so the copy can be run.
  // Without it the run below would have no program to start.
  ASSERT_TRUE(QFile::copy(NAMEFORM_PROGRAM_PATH, Copy));
  // The second argument of Run names the program to start, here the copy, so that "beside its
  // executable" means the test's folder.
  const TProgramRun Result = Run({"--export", InFolder("out.csv")}, Copy);
  EXPECT_EQ(Result.Exit, 0) << Result.Err.toStdString();
  EXPECT_TRUE(ReadText("out.csv").contains("2,Cole,Cid"));
}

TEST_F(CommandLineTest, ARefusedFileNamesFileLineColumnAndReasonAndWritesNothing) {
  const struct {
    const char* Csv;
    const char* Place;
    const char* Reason;
  } Cases[] = {
      {"LastName,FirstName\nA,B\nC,\"D\n", "line 3, column 2", "quote is not closed"},
      {"LastName,FirstName\nA,B\nC,D,E\n", "line 3, column 3",
       "3 fields where the first row has 2"},
      {"A,B\nC,\xE2\x82\xAC\xE2\x82\xAC\n\xE4\xB8\xAD,D\n", "line 3, column 1", "cannot store"},
  };
  // With a table the run must preserve it; without one it must not create it.
  for (const bool TableExists : {true, false}) {
    for (const auto& Case : Cases) {
      SCOPED_TRACE(Case.Csv);
      if (TableExists) WriteTable(kCommandLineThree, 3);
      const std::string Before = TableExists ? FileBytes() : std::string();
      WriteText("bad.csv", Case.Csv);
      const TProgramRun Result = Run({"--table", Table(), "--import", InFolder("bad.csv")});
      EXPECT_EQ(Result.Exit, 1);
      EXPECT_TRUE(Result.Err.contains(InFolder("bad.csv") + ": " + Case.Place + ": "))
          << Result.Err.toStdString();
      EXPECT_TRUE(Result.Err.contains(Case.Reason)) << Result.Err.toStdString();
      EXPECT_TRUE(Result.Err.contains("nothing was written"));
      // A refused file makes no table where there was none.
      EXPECT_EQ(QFile::exists(Table()), TableExists);
      if (TableExists) {
        EXPECT_EQ(FileBytes(), Before);
      }
      // Clears the table for the next case; the passes without a table rely on finding none.
      QFile::remove(Table());
    }
  }
}

TEST_F(CommandLineTest, AMissingTableOrFileFailsNamingItAndWritesNothing) {
  // A valid file, so that the import into the missing folder can fail only on the table.
  WriteText("in.csv", "A,B\n");
  const QString Nowhere = InFolder("no-such-folder/MyInfo.dat");
  // No table is ever written in this test, so the first export has nothing to read. In the last
  // case the table is missing too, but the message must name the file to import.
  const struct {
    QStringList Arguments;
    QString Named;
  } Cases[] = {
      {{"--table", Table(), "--export", InFolder("out.csv")}, Table()},
      {{"--table", Nowhere, "--export", InFolder("out.csv")}, Nowhere},
      {{"--table", Nowhere, "--import", InFolder("in.csv")}, Nowhere},
      {{"--table", Table(), "--import", InFolder("missing.csv")}, InFolder("missing.csv")},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Arguments.join(' ').toStdString());
    const TProgramRun Result = Run(Case.Arguments);
    EXPECT_EQ(Result.Exit, 1);
    EXPECT_TRUE(Result.Err.startsWith("nameform: " + Case.Named + ": "))
        << Result.Err.toStdString();
    EXPECT_FALSE(QFile::exists(Table()));
    EXPECT_FALSE(QFile::exists(InFolder("out.csv")));
  }
}

TEST_F(CommandLineTest, AnExportIntoAMissingFolderFailsNamingTheFile) {
  // The table is there, which leaves the target's folder as the only reason to fail.
  WriteTable(kCommandLineThree, 3);
  const TProgramRun Result =
      Run({"--table", Table(), "--export", InFolder("no-such-folder/names.csv")});
  EXPECT_EQ(Result.Exit, 1);
  EXPECT_TRUE(Result.Err.contains(InFolder("no-such-folder/names.csv")));
}

// Another copy of the program holds the lock past --wait: the import says
// that it waits, then gives up and says so, and the table is as it was.
TEST_F(CommandLineTest, AnImportWhileTheLockStaysHeldPastTheWaitFailsAndLeavesTheTable) {
  WriteTable(kCommandLineThree, 3);
  const std::string Before = FileBytes();
  WriteText("in.csv", "Doe,Dan\n");
  // The lock lives as long as this descriptor is open. It is closed only after Run has returned,
  // so the import meets it during its whole wait of 2 seconds.
  const int Lock = TakeForeignLock();
  ASSERT_GE(Lock, 0);
  const TProgramRun Result =
      Run({"--table", Table(), "--import", InFolder("in.csv"), "--wait", "2"});
  ::close(Lock);
  EXPECT_EQ(Result.Exit, 1);
  EXPECT_TRUE(Result.Err.contains("waiting for it to finish (at most 2 s)"))
      << Result.Err.toStdString();
  EXPECT_TRUE(Result.Err.contains("lock")) << Result.Err.toStdString();
  EXPECT_EQ(FileBytes(), Before);
}

TEST_F(CommandLineTest, HelpAndVersionAnswerOnStdout) {
  for (const char* Option : {"--help", "-h"}) {
    const TProgramRun Help = Run({Option});
    EXPECT_EQ(Help.Exit, 0);
    EXPECT_TRUE(Help.Out.startsWith("Usage: nameform [options]")) << Help.Out.toStdString();
    for (const char* Listed :
         {"--export <file>", "--import <file>", "--table <path>", "--version", "--skip-existing",
          "--wait <seconds>", "standard output", "standard input", "Exit status:", "128 + n"})
      EXPECT_TRUE(Help.Out.contains(Listed)) << Listed;
  }
  const TProgramRun Version = Run({"--version"});
  EXPECT_EQ(Version.Exit, 0);
  EXPECT_TRUE(Version.Out.contains(QRegularExpression("^nameform \\d+\\.\\d+\\.\\d+\n$")))
      << Version.Out.toStdString();
}

TEST_F(CommandLineTest, WrongArgumentsExitWithTwoAndPointToHelp) {
  // Repeated, unknown and valueless options, empty or malformed values, a stray name and options
  // that do not go together. No table is written here, so status 2 instead of 1 also shows that
  // the arguments are judged before files are opened.
  const QStringList Cases[] = {
      {"--table", "x.dat", "--table", "y.dat"},
      {"-x"},
      {"--export", ""},
      {"--import", ""},
      {"--table", "", "--export", "a.csv"},
      {"--export", "a.csv", "--wait", "soon"},
      {"--export", "a.csv", "--skip-existing"},
      {"--export", "a.csv", "--import", "b.csv"},
      {"--frobnicate"},
      {"names.csv"},
      {"--export"},
      {"--export", "a.csv", "--export", "b.csv"},
      {"--import", "a.csv", "--separator", "pipe"},
      {"--import", "a.csv", "--encoding", "ebcdic"},
      {"--import", "a.csv", "--last-name-column", "x"},
      {"--import", "a.csv", "--first-name-column", "-1"},
      {"--export", "a.csv", "--skip-bad-rows"},
  };
  for (const QStringList& Arguments : Cases) {
    SCOPED_TRACE(Arguments.join(' ').toStdString());
    const TProgramRun Result = Run(Arguments);
    EXPECT_EQ(Result.Exit, 2);
    EXPECT_TRUE(Result.Err.contains("nameform --help")) << Result.Err.toStdString();
    EXPECT_EQ(Result.Out, "");
  }
}

// The reading options overrule what is detected, and make the choices the
// preview's buttons make.
TEST_F(CommandLineTest, ImportOptionsChooseSeparatorEncodingColumnsAndWhatToDoWithProblems) {
  // Columns count from 1, so choosing 2 for the last name stores "Jane" there. The same column for
  // both names splits a full name: "Hans Müller" gives Müller and Hans. A row left out uses up no
  // number: Doe gets 3 when Dvořák is skipped, but 4 when it is stored as Dvorák.
  const struct {
    const char* What;
    QByteArray Csv;
    QStringList Options;
    std::vector<TNameRecord> Added;
    const char* Said;
  } Cases[] = {
      {"separator and columns",
       "Doe;Jane;1,5\nRoe;Rick;2,5\n",
       {"--separator", "semicolon", "--last-name-column", "2", "--first-name-column", "1"},
       {{3, "Jane", "Doe"}, {4, "Rick", "Roe"}},
       ""},
      {"encoding",
       "M\xFCller,J\xFCrgen\n",
       {"--encoding", "windows-1252"},
       {{3, "M\xFCller", "J\xFCrgen"}},
       ""},
      {"full names split",
       "Hans M\xC3\xBCller;x\n",
       {"--last-name-column", "1", "--first-name-column", "1"},
       {{3, "M\xFCller", "Hans"}},
       ""},
      {"skip bad rows",
       "Dvo\xC5\x99\xC3\xA1k,Anton\nDoe,Jane\n",
       {"--skip-bad-rows"},
       {{3, "Doe", "Jane"}},
       "1 rows with problems were left out"},
      {"replace characters",
       "Dvo\xC5\x99\xC3\xA1k,Anton\nDoe,Jane\n",
       {"--replace-characters"},
       {{3, "Dvor\xE1k", "Anton"}, {4, "Doe", "Jane"}},
       "1 names were stored with the nearest"},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.What);
    // Written afresh for each case, so the added IDs start at 3 every time.
    WriteTable(kCommandLineThree, 3);
    WriteText("in.csv", Case.Csv);
    const TProgramRun Result =
        Run(QStringList{"--table", Table(), "--import", InFolder("in.csv")} + Case.Options);
    EXPECT_EQ(Result.Exit, 0) << Result.Err.toStdString();
    std::vector<TNameRecord> Expected = kCommandLineThree;
    Expected.insert(Expected.end(), Case.Added.begin(), Case.Added.end());
    EXPECT_EQ(AllSlots(), Expected);
    EXPECT_TRUE(Result.Err.contains(Case.Said)) << Result.Err.toStdString();
  }
}

// Every problem is said, not only the first; a FIFO is refused at once.
TEST_F(CommandLineTest, ARefusedImportListsEachProblemAndAFifoIsRefusedAtOnce) {
  WriteTable(kCommandLineThree, 3);
  const std::string Before = FileBytes();
  WriteText("czech.csv", "LastName,FirstName\nDvo\xC5\x99\xC3\xA1k,A\nDoe,J\n\xC5\x81ukasz,B\n");
  const TProgramRun Result = Run({"--table", Table(), "--import", InFolder("czech.csv")});
  EXPECT_EQ(Result.Exit, 1);
  EXPECT_TRUE(Result.Err.contains(InFolder("czech.csv") + ": line 2, column 1: the table cannot "
                                                          "store \"\u0159\" (U+0159)"))
      << Result.Err.toStdString();
  EXPECT_TRUE(Result.Err.contains(": line 4, column 1: the table cannot store \"\u0141\" (U+0141)"))
      << Result.Err.toStdString();
  EXPECT_TRUE(Result.Err.contains("2 rows with problems"));
  EXPECT_EQ(FileBytes(), Before);

  // Nothing ever opens the writing end. An ordinary blocking open for reading would wait for a
  // writer, so the import has to look at the kind of file first.
  ASSERT_EQ(::mkfifo(InFolder("pipe.csv").toLocal8Bit().constData(), 0600), 0);
  const TProgramRun Fifo = Run({"--table", Table(), "--import", InFolder("pipe.csv")});
  EXPECT_EQ(Fifo.Exit, 1);
  EXPECT_TRUE(Fifo.Err.contains("not a file")) << Fifo.Err.toStdString();
  EXPECT_EQ(FileBytes(), Before);
}
