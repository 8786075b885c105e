// The command line's export: the table read without writing a byte of it
// (TableSnapshot.h), as a recovery would leave it, into a CSV or a vCard
// file or standard output.
#include <QFile>
#include <QFileInfo>
#include <thread>

#include "commands/uCommandLine.h"
#include "commands/uCommandLineParts.h"
#include "engine/TableSnapshot.h"
#include "exchange/CsvExport.h"
#include "exchange/VcardExport.h"
#include "os/StandardStreams.h"

namespace {

// Why an export wrote nothing, in a line that names the file.
QString ExportFailure(TCsvExportStatus Status, const QString& CsvPath, const QString& Table) {
  switch (Status) {
    case TCsvExportStatus::CreateFailed:
      return QStringLiteral("%1: no file could be created in that folder").arg(Shown(CsvPath));
    case TCsvExportStatus::TargetIsTable:
      return QStringLiteral("%1: that file is the table itself; nothing was written")
          .arg(Shown(CsvPath));
    case TCsvExportStatus::NotAFile:
      return QStringLiteral("%1: not a file (a folder, a pipe or a device); nothing was written")
          .arg(Shown(CsvPath));
    case TCsvExportStatus::DanglingLink:
      return QStringLiteral("%1: a link to a file that does not exist; nothing was written")
          .arg(Shown(CsvPath));
    case TCsvExportStatus::ReadFailed:
      return QStringLiteral("%1: the table could not be read; nothing was written")
          .arg(Shown(Table));
    case TCsvExportStatus::WriteFailed:
      return CsvPath == QStringLiteral("-")
                 ? QStringLiteral("standard output could not be written")
                 : QStringLiteral(
                       "%1: the file could not be written (the disk may be full); it "
                       "is as it was")
                       .arg(Shown(CsvPath));
    case TCsvExportStatus::Done:
    case TCsvExportStatus::Cancelled:
      break;
  }
  return {};
}

// A name longer than the file system takes would otherwise surface as a
// failed write.
bool NameTooLong(const QString& Path) {
  return QFile::encodeName(QFileInfo(Path).fileName()).size() > 255;
}

}  // namespace

int TCommandLine::Export(const QString& CsvPath) {
  const QString Table = TablePath();
  const bool ToOutput = CsvPath == QStringLiteral("-");
  if (!ToOutput && NameTooLong(CsvPath)) {
    Say(QStringLiteral("%1: the file name is too long; nothing was written").arg(Shown(CsvPath)));
    return kFailed;
  }
  // The table is read under the lock a reader takes; while another copy's
  // import or delete holds it, the export waits as an import does.
  TSignalStop Stop;
  TLockWait Waiting(Table, Wait(), Stop);
  TTableSnapshot Snapshot;
  Waiting.Await([&] {
    Snapshot = OpenTableSnapshot(PosixFileSystem(), QFile::encodeName(Table).toStdString(),
                                 NameFormShape(), kLockTry);
    return Snapshot.Error != TTableError::LockHeld;
  });
  if (Stop.Signal()) return Stopped(Stop, QStringLiteral("no file was written"));
  if (Snapshot.Error == TTableError::NotATable) {
    Say(QStringLiteral("%1: not a table: %2; nothing was written")
            .arg(Shown(Table), QString::fromStdString(Snapshot.NotATable)));
    return kFailed;
  }
  if (Snapshot.Error != TTableError::None) {
    Say(QStringLiteral("%1: the table could not be read: %2; nothing was written")
            .arg(Shown(Table), QString::fromUtf8(TableErrorReason(Snapshot.Error))));
    return kFailed;
  }
  TOutputFiles& Files = ToOutput ? StandardOutputFiles() : PosixOutputFiles();
  const std::string Target = ToOutput ? std::string() : QFile::encodeName(CsvPath).toStdString();
  const std::string TableTarget = ToOutput ? std::string() : QFile::encodeName(Table).toStdString();
  // vCard by --format, else by the name's ending.
  const std::optional<bool> Format = FormatIsVcard();
  const TCsvExportResult Result = (Format ? *Format : NamedAsVcard(CsvPath))
                                      ? ExportVcard(*Snapshot.File, std::nullopt, Files, Target,
                                                    &Stop, TNameLayout{}, TableTarget)
                                      : ExportCsv(*Snapshot.File, std::nullopt, Files, Target,
                                                  &Stop, TNameLayout{}, ',', TableTarget);
  if (Result.Status == TCsvExportStatus::Done) {
    Say(QStringLiteral("%1 exported to %2")
            .arg(RecordsWords(Result.Records),
                 ToOutput ? QStringLiteral("standard output") : Shown(CsvPath)));
    return kDone;
  }
  if (Result.Status == TCsvExportStatus::Cancelled)
    return Stopped(Stop, ToOutput ? QStringLiteral("the output is incomplete")
                                  : QStringLiteral("no file was written"));
  Say(ExportFailure(Result.Status, CsvPath, Table));
  return kFailed;
}
