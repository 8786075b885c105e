#include "app/uRecovery.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <string>
#include <variant>

#include "form/uDataForm.h"
#include "os/NewFile.h"
#include "widgets/Cp1252.h"

namespace {

const QString kPrefix = QStringLiteral("unsaved-");
const QString kSuffix = QStringLiteral(".txt");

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

QStringList RecoveryFolders() {
  QStringList Folders{RecoveryFolder()};
  const QString Runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (!Runtime.isEmpty() && !QDir::isRelativePath(Runtime))
    Folders << QDir::cleanPath(Runtime + QStringLiteral("/nameform"));
  // The temporary folder is shared: the user's own folder in it, by number.
  Folders << QDir::cleanPath(QDir::tempPath() + QStringLiteral("/nameform-") +
                             QString::number(CurrentUserId()));
  return Folders;
}

namespace {

// A folder of the user's own: made with its parents when missing, and a real
// folder owned by this user, not a link or another's.
bool OwnFolder(const QString& Folder) {
  return (QFileInfo(Folder).isDir() || QDir().mkpath(QFileInfo(Folder).path())) &&
         OwnPrivateFolder(QFile::encodeName(Folder).toStdString());
}

}  // namespace

QString WriteRecoveryFile(const TPendingRecord& Record) {
  const QByteArray Text = RecoveryText(Record).toUtf8();
  // The time orders the files; the process ID keeps two copies ending in the
  // same second apart, and a number any two files of one process.
  const QString Name = kPrefix +
                       QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")) +
                       u'-' + QString::number(QCoreApplication::applicationPid());
  for (const QString& Folder : RecoveryFolders()) {
    if (!OwnFolder(Folder)) continue;
    const QString Stem = Folder + u'/' + Name;
    QString Path = Stem + kSuffix;
    for (int n = 2; n < 100; ++n) {
      const TNewFileResult Result =
          WriteNewFile(QFile::encodeName(Path).toStdString(), Text.constData(),
                       static_cast<size_t>(Text.size()));
      if (Result == TNewFileResult::Written) return Path;
      // Only a name that is taken is tried again under another number.
      if (Result != TNewFileResult::NameTaken) break;
      Path = Stem + u'-' + QString::number(n) + kSuffix;
    }
  }
  return {};
}

QStringList RecoveryFiles() {
  QFileInfoList Found;
  for (const QString& Place : RecoveryFolders())
    Found += QDir(Place).entryInfoList({kPrefix + u'*' + kSuffix}, QDir::Files | QDir::NoSymLinks);
  std::sort(Found.begin(), Found.end(), [](const QFileInfo& A, const QFileInfo& B) {
    return A.lastModified() < B.lastModified();
  });
  QStringList Files;
  for (const QFileInfo& Info : Found) Files << Info.absoluteFilePath();
  return Files;
}

TPendingRecord PendingRecordOf(TDataForm& Form) {
  TPendingRecord Pending;
  Pending.Table = QDir::cleanPath(QString::fromStdString(Form.Engine().Path()));
  if (!Form.FileOpen()) return Pending;
  const bool New = Form.Inserting() || !Form.Engine().HoldsFileRecord();
  // The same copy from the view that a save makes, so that the values are
  // what the save would have written.
  Form.FillRecordFromView(Form.Inserting());
  for (int32_t i = 0; i < Form.GetFieldCount() && Form.Engine().Codec().ValidFieldNo(i); ++i) {
    const TFieldDesc& Desc = Form.FieldDesc(i);
    if (Desc.Kind == fkCounter) {
      if (New) continue;
      // The number the record had when it was read; an edit of it in the
      // grid is among the fields below.
      if (!Pending.Id) {
        Pending.Id = std::get<int32_t>(Form.GetFieldValue(i, Form.Engine().OriginalRecord()));
        Pending.IdField = static_cast<int>(Pending.Fields.size());
      }
    }
    const TFieldValue Value = Form.GetFieldValue(i, Form.Record());
    const auto* Number = std::get_if<int32_t>(&Value);
    Pending.Fields.emplace_back(
        FromCp1252(Desc.Name),
        Number ? QString::number(*Number) : FromCp1252(std::get<std::string>(Value)));
  }
  return Pending;
}
