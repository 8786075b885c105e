// The ways the program is asked to end, each tried on a real process running
// the program on a real table: a signal (SIGTERM at logout, SIGHUP, SIGINT)
// saves the pending edit first as closing the window does, a save that fails
// keeps the program open until asked again, and a lost display still saves.
#include <signal.h>
#include <unistd.h>

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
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
  // Starts the program on kThree with "Bakerson" typed into record 1.
  void StartProgram(QProcess& Program) {
    WriteTable(kThree, 3);
    Program.start(WriterPath(), {QString::fromStdString(Folder()), "P", "--program", "Bakerson"});
    ASSERT_TRUE(WaitForLine(Program, "ready")) << Program.readAllStandardError().toStdString();
  }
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
  }
}

// While another program holds the table's lock the save cannot go through:
// the program stays open and says so; asked again, it saves once the lock is
// back, or, still unable to, ends with a failure and leaves the file alone.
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
    } else {
      EXPECT_NE(Program.exitCode(), 0);
      EXPECT_EQ(FileBytes(), Saved);
      ::close(Lock);
    }
  }
}

// The X server goes away under the program. Qt's X11 connection then ends the
// process with exit(1) from inside the event loop; the pending edit is saved
// on the way out.
TEST_F(ProgramEndTest, LostDisplayStillSavesThePendingEdit) {
  const QString Xvfb = QStandardPaths::findExecutable("Xvfb");
  if (Xvfb.isEmpty()) GTEST_SKIP() << "no Xvfb";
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
  Program.setProcessEnvironment(Env);
  StartProgram(Program);
  Server.kill();
  ASSERT_TRUE(Server.waitForFinished(10000));
  ASSERT_TRUE(Program.waitForFinished(10000));
  EXPECT_EQ(Slot(1), (TNameRecord{1, "Bakerson", "Bob"}));
  std::cout << "[ figures  ] lost display: exit status " << Program.exitCode() << ", "
            << Program.readAllStandardError().trimmed().toStdString() << "\n";
}
