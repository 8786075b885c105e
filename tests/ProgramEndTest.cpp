// The ways the program is asked to end, each tried on a real process running
// the program on a real table: a signal (SIGTERM at logout, SIGHUP, SIGINT)
// saves the pending edit first as closing the window does, a save that fails
// keeps the program open until asked again, and a lost display still saves.
// An edit the program must give up goes into a recovery file in the state
// folder (a temporary one here), which the next start names.
#include <signal.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include "support/WriterProcess.h"

namespace {

const std::vector<TNameRecord> kThree = {
    {0, "Able", "Ann"}, {1, "Baker", "Bob"}, {2, "Cole", "Cid"}};

// Waits for the line Wanted in Process's output; false when the process ends
// or stays silent for ten seconds first.
bool WaitForLine(QProcess& Process, const QByteArray& Wanted) {
  for (;;) {
    while (Process.canReadLine())
      if (Process.readLine().trimmed() == Wanted) return true;
    if (!Process.waitForReadyRead(10000)) return false;
  }
}

}  // namespace

class ProgramEndTest : public TTableTest {
 protected:
  // Starts the program on kThree with "Bakerson" typed into record 1, its
  // state folder a temporary one of this test's.
  void StartProgram(QProcess& Program) {
    WriteTable(kThree, 3);
    QProcessEnvironment Env = Program.processEnvironment();
    if (Env.isEmpty()) Env = QProcessEnvironment::systemEnvironment();
    Env.insert("XDG_STATE_HOME", State.path());
    Program.setProcessEnvironment(Env);
    Program.start(WriterPath(), {QString::fromStdString(Folder()), "P", "--program", "Bakerson"});
    ASSERT_TRUE(WaitForLine(Program, "ready")) << Program.readAllStandardError().toStdString();
  }
  QString RecoveryFolder() const { return State.path() + "/nameform"; }
  QStringList RecoveryFiles() const {
    return QDir(RecoveryFolder()).entryList(QDir::Files, QDir::Name);
  }
  // The one recovery file the program left: it names the table and keeps
  // record 1's ID and the fields as typed; stderr named it.
  void ExpectEditKept(const QByteArray& Stderr) {
    const QStringList Files = RecoveryFiles();
    ASSERT_EQ(Files.size(), 1) << Stderr.toStdString();
    const QString Path = RecoveryFolder() + "/" + Files[0];
    EXPECT_TRUE(Stderr.contains(Path.toUtf8())) << Stderr.toStdString();
    QFile File(Path);
    ASSERT_TRUE(File.open(QIODevice::ReadOnly));
    const QStringList Lines = QString::fromUtf8(File.readAll()).split('\n');
    EXPECT_TRUE(Lines.contains("Table: " + QString::fromStdString(TablePath())));
    for (const char* Line : {"Record ID: 1", "ID: 1", "LastName: Bakerson", "FirstName: Bob"})
      EXPECT_TRUE(Lines.contains(Line)) << Line;
    EXPECT_EQ(File.permissions() & (QFile::ReadOther | QFile::ReadGroup), 0);
    File.remove();
  }

  QTemporaryDir State;
};

TEST_F(ProgramEndTest, EachEndSignalSavesThePendingEditAndEndsNormally) {
  for (const int Signal : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(strsignal(Signal));
    QProcess Program;
    StartProgram(Program);
    ::kill(static_cast<pid_t>(Program.processId()), Signal);
    ASSERT_TRUE(Program.waitForFinished(10000));
    EXPECT_EQ(Program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(Program.exitCode(), 0) << Program.readAllStandardError().toStdString();
    EXPECT_EQ(Slot(1), (TNameRecord{1, "Bakerson", "Bob"}));
    EXPECT_TRUE(RecoveryFiles().isEmpty());
  }
}

// While another program holds the table's lock the save cannot go through:
// the program stays open and says so; asked again, it saves once the lock is
// back, or, still unable to, ends with a failure, leaves the file alone and
// keeps the edit in a recovery file.
TEST_F(ProgramEndTest, SignalWhileTheSaveFailsKeepsTheProgramOpenUntilAskedAgain) {
  for (const bool LockGivenBack : {true, false}) {
    SCOPED_TRACE(LockGivenBack ? "lock given back" : "lock kept");
    QProcess Program;
    QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
    Env.insert("NAMEFORM_LOCK_WAIT_MS", "50");
    Program.setProcessEnvironment(Env);
    StartProgram(Program);
    const std::string Saved = FileBytes();
    int Lock = TakeForeignLock();
    ASSERT_GE(Lock, 0);

    ::kill(static_cast<pid_t>(Program.processId()), SIGTERM);
    ASSERT_TRUE(WaitForLine(Program, "caption Save Error Form1"));
    EXPECT_EQ(Program.state(), QProcess::Running);
    EXPECT_EQ(FileBytes(), Saved);

    if (LockGivenBack) {
      ::close(Lock);
      Lock = -1;
    }
    ::kill(static_cast<pid_t>(Program.processId()), SIGTERM);
    ASSERT_TRUE(Program.waitForFinished(10000));
    EXPECT_EQ(Program.exitStatus(), QProcess::NormalExit);
    if (LockGivenBack) {
      EXPECT_EQ(Program.exitCode(), 0);
      EXPECT_EQ(Slot(1), (TNameRecord{1, "Bakerson", "Bob"}));
      EXPECT_TRUE(RecoveryFiles().isEmpty());
    } else {
      EXPECT_NE(Program.exitCode(), 0);
      EXPECT_EQ(FileBytes(), Saved);
      ExpectEditKept(Program.readAllStandardError());
      ::close(Lock);
    }
  }
}

// Edits an earlier run had to give up are named at the next start, in a
// notice that holds nothing up: the program runs on and ends as ever.
TEST_F(ProgramEndTest, NextStartNamesTheRecoveryFilesWithoutWaitingForTheUser) {
  ASSERT_TRUE(QDir().mkpath(RecoveryFolder()));
  const QString Kept = RecoveryFolder() + "/unsaved-20261216-120000-42.txt";
  QFile File(Kept);
  ASSERT_TRUE(File.open(QIODevice::WriteOnly));
  File.write("nameform kept this edit: it could not be saved.\n");
  File.close();
  QProcess Program;
  StartProgram(Program);
  bool Named = false;
  do {
    while (!Named && Program.canReadLine())
      if (const QByteArray Line = Program.readLine(); Line.startsWith("message "))
        Named = Line.contains(Kept.toUtf8());
  } while (!Named && Program.waitForReadyRead(10000));
  EXPECT_TRUE(Named);
  ::kill(static_cast<pid_t>(Program.processId()), SIGTERM);
  ASSERT_TRUE(Program.waitForFinished(10000));
  EXPECT_EQ(Program.exitCode(), 0) << Program.readAllStandardError().toStdString();
  EXPECT_EQ(Slot(1), (TNameRecord{1, "Bakerson", "Bob"}));
  EXPECT_TRUE(QFileInfo::exists(Kept)) << "the user's file is theirs to delete";
}

// The X server goes away under the program. Qt's X11 connection then ends the
// process with exit(1) from inside the event loop; the pending edit is saved
// on the way out, or kept in a recovery file when the save fails.
TEST_F(ProgramEndTest, LostDisplaySavesThePendingEditOrKeepsItInARecoveryFile) {
  const QString Xvfb = QStandardPaths::findExecutable("Xvfb");
  if (Xvfb.isEmpty()) GTEST_SKIP() << "no Xvfb";
  for (const bool LockHeld : {false, true}) {
    SCOPED_TRACE(LockHeld ? "lock held elsewhere" : "save works");
    QProcess Server;
    QString Display;
    for (int Number = 80 + ::getpid() % 100; Number < 400 && Display.isEmpty(); ++Number) {
      const QString Socket = QString("/tmp/.X11-unix/X%1").arg(Number);
      if (QFileInfo::exists(Socket)) continue;
      Server.start(Xvfb, {QString(":%1").arg(Number), "-nolisten", "tcp"});
      if (!Server.waitForStarted(10000)) break;
      for (int i = 0; i < 250 && Server.state() == QProcess::Running; ++i) {
        if (QFileInfo::exists(Socket)) {
          Display = QString(":%1").arg(Number);
          break;
        }
        QThread::msleep(20);
      }
      if (Display.isEmpty()) {
        Server.kill();
        Server.waitForFinished(10000);
      }
    }
    ASSERT_FALSE(Display.isEmpty()) << "Xvfb did not start";

    QProcess Program;
    QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
    Env.insert("QT_QPA_PLATFORM", "xcb");
    Env.insert("DISPLAY", Display);
    Env.insert("NAMEFORM_LOCK_WAIT_MS", "50");
    Program.setProcessEnvironment(Env);
    StartProgram(Program);
    // With another program holding the lock, the save on the way out fails:
    // the edit goes into a recovery file instead.
    const std::string Before = FileBytes();
    const int Lock = LockHeld ? TakeForeignLock() : -1;
    Server.kill();
    ASSERT_TRUE(Server.waitForFinished(10000));
    ASSERT_TRUE(Program.waitForFinished(10000));
    const QByteArray Stderr = Program.readAllStandardError();
    if (LockHeld) {
      EXPECT_EQ(FileBytes(), Before);
      ExpectEditKept(Stderr);
      ::close(Lock);
    } else {
      EXPECT_EQ(Slot(1), (TNameRecord{1, "Bakerson", "Bob"}));
      EXPECT_TRUE(RecoveryFiles().isEmpty());
    }
    std::cout << "[ figures  ] lost display" << (LockHeld ? ", lock held" : "") << ": exit status "
              << Program.exitCode() << ", " << Stderr.trimmed().toStdString() << "\n";
  }
}
