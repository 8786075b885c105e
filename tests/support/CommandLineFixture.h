// The command line as a script runs it: the built program as a child process
// with no display (DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM unset), its
// table and files in the test's temporary folder.
#pragma once

#include <QFile>
#include <QProcess>

#include "support/TableFixture.h"

inline const std::vector<TNameRecord> kCommandLineThree = {
    {0, "Able", "Ann"}, {1, "Baker", "Bob"}, {2, "Cole", "Cid"}};

struct TProgramRun {
  int Exit = -1;
  QString Out;
  QString Err;
  QByteArray OutBytes;
};

class CommandLineTest : public TTableTest {
 protected:
  // Runs Program (the built one by default) with Arguments and no display;
  // Input, when given, is its standard input.
  TProgramRun Run(const QStringList& Arguments, const QString& Program = NAMEFORM_PROGRAM_PATH,
                  const QByteArray& Input = {}) {
    QProcess Process;
    QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
    for (const char* Name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) Env.remove(Name);
    Process.setProcessEnvironment(Env);
    Process.start(Program, Arguments);
    if (!Input.isEmpty()) Process.write(Input);
    Process.closeWriteChannel();
    EXPECT_TRUE(Process.waitForFinished(30000));
    EXPECT_EQ(Process.exitStatus(), QProcess::NormalExit);
    const QByteArray Out = Process.readAllStandardOutput();
    return {Process.exitCode(), QString::fromUtf8(Out),
            QString::fromUtf8(Process.readAllStandardError()), Out};
  }
  QString InFolder(const QString& Name) const {
    return QString::fromStdString(Folder()) + "/" + Name;
  }
  QString Table() const { return QString::fromStdString(TablePath()); }
  void WriteText(const QString& Name, const QByteArray& Text) {
    QFile File(InFolder(Name));
    ASSERT_TRUE(File.open(QIODevice::WriteOnly));
    File.write(Text);
  }
  QByteArray ReadText(const QString& Name) const {
    QFile File(InFolder(Name));
    return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray();
  }
};
