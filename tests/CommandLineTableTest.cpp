// The command line and the table it is given: only a table is written into
// or read from, an export never writes it (a table the user may only read
// exports, an unfinished save is worked out in memory), a path that names no
// file is said for what it is, `-` is standard output and standard input, and
// `--table PATH` alone opens the window on that table.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFileInfo>
#include <QThread>

#include "support/CommandLineFixture.h"

namespace {

// A table's bytes with Byte put at Offset.
std::string WithByte(std::string Bytes, size_t Offset, char Byte) {
  Bytes[Offset] = Byte;
  return Bytes;
}

// The table's bytes with Entry in its header's journal bytes.
std::string WithEntry(std::string Bytes, const std::string& Entry) {
  Bytes.replace(512, Entry.size(), Entry);
  return Bytes;
}

}  // namespace

TEST_F(CommandLineTest, AFileThatIsNoTableIsNeitherWrittenNorExported) {
  const std::string Table = NameTableBytes(kCommandLineThree, 3);
  std::string Csv = "LastName,FirstName\r\n";
  while (Csv.size() < 7000) Csv += "Miller,Anna\r\nSmith,John\r\n";
  const struct {
    const char* Name;
    std::string Bytes;
    const char* Reason;
  } Cases[] = {
      {"a CSV file", Csv, "it holds text"},
      {"a reserved header byte", WithByte(Table, 300, '\x07'), "bytes 4 to 511"},
      {"stray bytes where the journal goes", WithByte(Table, 600, '\x07'), "bytes 512 to 1020"},
      {"a name's length byte above 80",
       WithByte(Table, static_cast<size_t>(NameSlotOffset(1) + kLastNameOffset), '\xC8'),
       "record 2's LastName claims 200 characters"},
  };
  WriteText("in.csv", "LastName,FirstName\nDoe,Dan\n");
  for (const auto& C : Cases) {
    for (const char* Command : {"--import", "--export"}) {
      SCOPED_TRACE(std::string(C.Name) + " " + Command);
      WriteFileBytes(C.Bytes);
      const QString Other = InFolder(Command == std::string("--import") ? "in.csv" : "out.csv");
      const TProgramRun Result = Run({"--table", this->Table(), Command, Other});
      EXPECT_EQ(Result.Exit, 1);
      EXPECT_TRUE(Result.Err.contains(this->Table() + ": not a table: " + C.Reason))
          << Result.Err.toStdString();
      EXPECT_EQ(FileBytes(), C.Bytes);
      EXPECT_FALSE(QFile::exists(InFolder("out.csv")));
    }
  }
}

// An export opens the table for reading and never writes it: what an
// unfinished save would leave once recovered is worked out in memory, a
// forged entry never cuts the table, and an empty file gets no header.
TEST_F(CommandLineTest, AnExportOnlyReadsTheTable) {
  const std::string Table = NameTableBytes(kCommandLineThree, 3);
  const struct {
    const char* Name;
    std::string Bytes;
    QByteArray Rows;  // after the header row
  } Cases[] = {
      {"an edit cut short",
       WithEntry(Table, JournalEntryBytes(1, kNameRecordSize, 1, 0, 0,
                                          NameRecordBytes({1, "Mine", "Bob"}))),
       "0,Able,Ann\r\n1,Mine,Bob\r\n2,Cole,Cid\r\n"},
      {"a forged bulk append from the first slot",
       WithEntry(Table, JournalEntryBytes(3, kNameRecordSize, 0, 0, NameSlotOffset(0), {})), ""},
      {"an empty file", "", ""},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    WriteFileBytes(C.Bytes);
    const TProgramRun Result = Run({"--table", this->Table(), "--export", InFolder("out.csv")});
    EXPECT_EQ(Result.Exit, 0) << Result.Err.toStdString();
    EXPECT_EQ(ReadText("out.csv"), "\xEF\xBB\xBFID,LastName,FirstName\r\n" + C.Rows);
    EXPECT_EQ(FileBytes(), C.Bytes);
  }
  // An entry that does not fit: what the table holds cannot be known.
  const std::string Unfit = WithEntry(
      Table, JournalEntryBytes(1, kNameRecordSize, 2, 0, 0, NameRecordBytes({7, "Se", "S"})));
  WriteFileBytes(Unfit);
  const TProgramRun Refused = Run({"--table", this->Table(), "--export", InFolder("no.csv")});
  EXPECT_EQ(Refused.Exit, 1);
  EXPECT_TRUE(Refused.Err.contains("unfinished save")) << Refused.Err.toStdString();
  EXPECT_FALSE(QFile::exists(InFolder("no.csv")));
  EXPECT_EQ(FileBytes(), Unfit);
  // A table the user may only read exports (root may write any file, so
  // the case counts only for other users).
  WriteTable(kCommandLineThree, 3);
  ASSERT_EQ(::chmod(TablePath().c_str(), 0444), 0);
  const TProgramRun ReadOnly = Run({"--table", this->Table(), "--export", InFolder("ro.csv")});
  EXPECT_EQ(ReadOnly.Exit, 0) << ReadOnly.Err.toStdString();
  EXPECT_TRUE(ReadText("ro.csv").endsWith("2,Cole,Cid\r\n"));
}

TEST_F(CommandLineTest, APathThatNamesNoFileIsSaidForWhatItIs) {
  ASSERT_EQ(::mkdir(InFolder("folder").toLocal8Bit().constData(), 0700), 0);
  ASSERT_EQ(::mkfifo(InFolder("pipe").toLocal8Bit().constData(), 0600), 0);
  WriteText("in.csv", "Doe,Dan\n");
  const QString Long = InFolder(QString(256, 'n'));
  const struct {
    QStringList Arguments;
    QString Said;
  } Cases[] = {
      {{"--table", InFolder("folder"), "--export", InFolder("out.csv")},
       "is a folder, not a table"},
      {{"--table", InFolder("folder"), "--import", InFolder("in.csv")}, "is a folder, not a table"},
      {{"--table", InFolder("pipe"), "--import", InFolder("in.csv")},
       "is a pipe (FIFO), not a table"},
      {{"--table", "/dev/zero", "--export", InFolder("out.csv")}, "is a device, not a table"},
      {{"--table", Long, "--import", InFolder("in.csv")}, "the file name is too long"},
      {{"--table", Long, "--export", InFolder("out.csv")}, "the file name is too long"},
      {{"--table", Table(), "--export", Long}, "the file name is too long"},
  };
  WriteTable(kCommandLineThree, 3);
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Arguments.join(' ').toStdString());
    const TProgramRun Result = Run(C.Arguments);
    EXPECT_EQ(Result.Exit, 1);
    EXPECT_TRUE(Result.Err.contains(C.Said)) << Result.Err.toStdString();
    EXPECT_FALSE(Result.Err.contains("no such table"));
    EXPECT_FALSE(Result.Err.contains("disk may be full"));
  }
}

TEST_F(CommandLineTest, DashIsStandardOutputForAnExportAndStandardInputForAnImport) {
  WriteTable(kCommandLineThree, 3);
  const TProgramRun Export = Run({"--table", Table(), "--export", "-"});
  EXPECT_EQ(Export.Exit, 0) << Export.Err.toStdString();
  EXPECT_EQ(Export.OutBytes,
            "\xEF\xBB\xBFID,LastName,FirstName\r\n0,Able,Ann\r\n1,Baker,Bob\r\n2,Cole,Cid\r\n");
  EXPECT_TRUE(Export.Err.contains("3 records exported to standard output"));

  const TProgramRun Import = Run({"--table", Table(), "--import", "-"}, NAMEFORM_PROGRAM_PATH,
                                 "LastName;FirstName\nDoe;Dan\n");
  EXPECT_EQ(Import.Exit, 0) << Import.Err.toStdString();
  std::vector<TNameRecord> Expected = kCommandLineThree;
  Expected.push_back({3, "Doe", "Dan"});
  EXPECT_EQ(AllSlots(), Expected);
  EXPECT_TRUE(Import.Err.contains("1 record imported from standard input"));
}

// The window starts on the table named: a missing one is made there with
// its header, as the program's own is at the first start.
TEST_F(CommandLineTest, TheTableAloneOpensTheWindowOnIt) {
  const QString Other = InFolder("other.dat");
  QProcess Process;
  QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
  Env.insert("QT_QPA_PLATFORM", "offscreen");
  Process.setProcessEnvironment(Env);
  Process.start(NAMEFORM_PROGRAM_PATH, {"--table", Other});
  ASSERT_TRUE(Process.waitForStarted(10000));
  for (int i = 0; i < 200 && QFileInfo(Other).size() < 1021; ++i) QThread::msleep(50);
  EXPECT_EQ(QFileInfo(Other).size(), 1021);
  EXPECT_EQ(Process.state(), QProcess::Running);
  ::kill(static_cast<pid_t>(Process.processId()), SIGTERM);
  EXPECT_TRUE(Process.waitForFinished(10000));
  EXPECT_EQ(Process.exitCode(), 0) << Process.readAllStandardError().toStdString();
}
