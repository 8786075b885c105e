/*
 * Keeps an edit that could not be saved as a text file in the user's state folder, and lists the
 * files kept so far. WriteRecoveryFile makes the folder, finds a free name and writes the text
 * that RecoveryText lays out; an empty result means that no file was kept. RecoveryFiles finds
 * files by the same prefix and suffix, so a change to the naming hides those written earlier.
 */
#include "uRecovery.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace {

const QString kPrefix = QStringLiteral("unsaved-");
const QString kSuffix = QStringLiteral(".txt");

// Keeps each value on one line. The backslash is doubled as well, so a typed \n (two characters)
// becomes \\n and stays distinct from a real line break.
QString Escaped(const QString& Value) {
  QString Out;
  Out.reserve(Value.size());
  for (const QChar Ch : Value) {
    if (Ch == u'\\')
      Out += QStringLiteral("\\\\");
    else if (Ch == u'\n')
      Out += QStringLiteral("\\n");
    else if (Ch == u'\r')
      Out += QStringLiteral("\\r");
    else
      Out += Ch;
  }
  return Out;
}

}  // namespace

QString RecoveryFolder() {
  QString Base = qEnvironmentVariable("XDG_STATE_HOME");
  // A relative path would depend on the working directory, so it counts as unset.
  if (Base.isEmpty() || QDir::isRelativePath(Base))
    Base = QDir::homePath() + QStringLiteral("/.local/state");
  return QDir::cleanPath(Base + QStringLiteral("/nameform"));
}

QString RecoveryText(const TPendingRecord& Record) {
  QString Text = QStringLiteral("nameform kept this edit: it could not be saved.\n");
  Text += QStringLiteral("Table: ") + Escaped(Record.Table) + u'\n';
  Text += Record.Id ? QStringLiteral("Record ID: %1\n").arg(*Record.Id)
                    : QStringLiteral("Record ID: none (a new record)\n");
  for (const auto& [Name, Value] : Record.Fields)
    Text += Escaped(Name) + QStringLiteral(": ") + Escaped(Value) + u'\n';
  return Text;
}

QString WriteRecoveryFile(const TPendingRecord& Record) {
  const QString Folder = RecoveryFolder();
  if (!QDir().mkpath(Folder)) return {};
  // The time orders the files; the process ID keeps two copies ending in the
  // same second apart, and a number any two files of one process.
  const QString Stem = Folder + u'/' + kPrefix +
                       QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")) +
                       u'-' + QString::number(QCoreApplication::applicationPid());
  QString Path = Stem + kSuffix;
  for (int n = 2; QFileInfo::exists(Path); ++n) Path = Stem + u'-' + QString::number(n) + kSuffix;

  // Whole or not at all: a half-written file would look like a kept edit.
  QSaveFile File(Path);
  if (!File.open(QIODevice::WriteOnly)) return {};
  File.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  // A failed write needs no check here: QSaveFile remembers it, and commit then returns false.
  File.write(RecoveryText(Record).toUtf8());
  if (!File.commit()) return {};
  return Path;
}

QStringList RecoveryFiles() {
  const QDir Folder(RecoveryFolder());
  QStringList Files;
  // QDir::Time alone lists the newest first; reversed, the oldest leads.
  const QFileInfoList Found =
      Folder.entryInfoList({kPrefix + u'*' + kSuffix}, QDir::Files, QDir::Time | QDir::Reversed);
  for (const QFileInfo& Info : Found) Files << Info.absoluteFilePath();
  return Files;
}
