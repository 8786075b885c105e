/*
 * Carries names between the form's table and CSV files for the window. The two Command functions
 * only ask for a path; ExportCsvFile and ImportCsvFile do the work and can be called with a path
 * already known. Both first save the pending edit and check the record layout, then run the
 * engine's work under a TCsvProgress, and report failures in a message box. An import also brings
 * the form's order up to date and tells how many records came in, while a finished export opens no
 * box.
 */
#include "uCsvTransfer.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLocale>
#include <QMessageBox>
#include <QPointer>
#include <QProgressDialog>
#include <optional>
#include <vector>

#include "engine/CsvExport.h"
#include "engine/CsvTableImport.h"
#include "uDataForm.h"

namespace {

QString CsvFilter() {
  return QObject::tr("CSV files (*.csv);;All files (*)");
}

// The progress of work on the window's thread: nothing for the first half
// second, then a window-modal dialog whose Cancel stops the work. Events are
// processed at each step so that the dialog paints and its button answers;
// the dialog's modality keeps the form itself out of reach meanwhile.
class TCsvProgress final : public TStepProgress {
 public:
  TCsvProgress(QWidget* Owner, QString Label, int ShowAfterMs)
      : FOwner(Owner), FLabel(std::move(Label)), FShowAfterMs(ShowAfterMs) {
    FSince.start();
    QApplication::setOverrideCursor(Qt::WaitCursor);
  }
  ~TCsvProgress() override {
    // The dialog is a child of FOwner and may have been deleted with it; the QPointer is then null
    // and this delete does nothing.
    delete FDialog;
    QApplication::restoreOverrideCursor();
  }
  bool Step(int64_t Done, int64_t Total) override {
    // The clock is looked at only when the work calls Step, so the dialog may come later than
    // FShowAfterMs but never sooner.
    if (!FDialog && FSince.elapsed() >= FShowAfterMs) {
      FDialog = new QProgressDialog(FLabel, QObject::tr("Cancel"), 0, kRange, FOwner);
      FDialog->setObjectName(QStringLiteral("CsvProgress"));
      FDialog->setWindowModality(Qt::WindowModal);
      // By default the dialog hides and resets itself when its value reaches the maximum. With
      // both turned off it stays up until the destructor deletes it.
      FDialog->setAutoClose(false);
      FDialog->setAutoReset(false);
      // FSince has already measured the delay, so the dialog must not add its own.
      FDialog->setMinimumDuration(0);
      QApplication::restoreOverrideCursor();  // the dialog's button takes clicks
      QApplication::setOverrideCursor(Qt::BusyCursor);
      FDialog->show();
    }
    if (!FDialog) return true;
    // The bar runs from 0 to 1000 whatever the total: 2500 of 10000 gives 250. Multiplying first,
    // in 64 bits, keeps the fraction that an early division would drop; a Total of 0 leaves the
    // bar empty.
    FDialog->setValue(Total > 0 ? static_cast<int>(Done * kRange / Total) : 0);
    QCoreApplication::processEvents();
    return !FDialog->wasCanceled();
  }

 private:
  static constexpr int kRange = 1000;
  QWidget* FOwner;
  QString FLabel;
  int FShowAfterMs;
  QElapsedTimer FSince;
  QPointer<QProgressDialog> FDialog;
};

// Returns only after the user has closed the box.
void Tell(QWidget* Owner, QMessageBox::Icon Icon, const QString& Name, const QString& Title,
          const QString& Text, const QString& Detail = {}) {
  QMessageBox Box(Icon, Title, Text, QMessageBox::Ok, Owner);
  Box.setObjectName(Name);
  Box.setInformativeText(Detail);
  Box.exec();
}

QString Shown(const QString& Path) {
  return QDir::toNativeSeparators(Path);
}

// Saves the pending edit; false, with the user told, when that failed.
bool SavePendingEdit(TDataForm& Form, QWidget* Owner, const QString& Title) {
  // Having nothing to save counts as success; Post is tried only for a modified record.
  if (!Form.Modified() || Form.Post()) return true;
  Tell(Owner, QMessageBox::Warning, QStringLiteral("CsvEditNotSaved"), Title,
       QObject::tr("The record being edited could not be saved, so nothing was done."),
       Form.SaveErrorReason());
  return false;
}

// One record has a sentence of its own, and 0 takes the plural. The count is written the locale's
// way: 12500 reads 12,500 in US English.
QString ImportedWords(int64_t Count, const QString& Path) {
  if (Count == 1) return QObject::tr("1 record was imported from %1.").arg(Shown(Path));
  return QObject::tr("%1 records were imported from %2.")
      .arg(QLocale().toString(static_cast<qlonglong>(Count)), Shown(Path));
}

bool LayoutOf(TDataForm& Form, TNameLayout& Layout, QWidget* Owner, const QString& Title) {
  if (NameLayoutOf(Form.Engine().Codec(), Layout)) return true;
  Tell(Owner, QMessageBox::Warning, QStringLiteral("CsvNotNames"), Title,
       QObject::tr("This table's records have no ID, LastName and FirstName fields."));
  return false;
}

QString ExportFailure(TCsvExportStatus Status) {
  switch (Status) {
    case TCsvExportStatus::CreateFailed:
      return QObject::tr("No file could be created in that folder.");
    case TCsvExportStatus::ReadFailed:
      return QObject::tr("The table could not be read.");
    case TCsvExportStatus::WriteFailed:
      return QObject::tr("The file could not be written; the disk may be full.");
    case TCsvExportStatus::Done:
    case TCsvExportStatus::Cancelled:
      break;
  }
  return {};
}

}  // namespace

TCsvOutcome ExportCsvFile(TDataForm& Form, const QString& Path, QWidget* Owner,
                          int ShowProgressAfterMs) {
  const QString Title = QObject::tr("Export");
  TNameLayout Layout;
  if (!Form.FileOpen() || !Form.Engine().File()) return {};
  if (!SavePendingEdit(Form, Owner, Title) || !LayoutOf(Form, Layout, Owner, Title)) return {};

  // The rows follow the order the form shows: the sort's, or the file's, and
  // only the records a filter shows.
  std::vector<int32_t> Order;
  // A sort or a filter each makes the form's order differ from the file's, so either one calls for
  // a list of slots; with neither, Order stays empty and is not passed on.
  const bool Listed = Form.SortField() >= 0 || Form.Filtered();
  if (Form.SortField() >= 0) {
    // Sorting may move the record just saved: the cursor goes with it.
    const int32_t Shown = Form.Current() >= 0 ? Form.RecordSlot(Form.Current()) : -1;
    // Current is a position, which sorting may hand to another record. The slot taken beforehand
    // stays with its record, so PositionOfSlot can find where that record went.
    Form.SortIndex();
    if (Shown >= 0) Form.GoToRecord(Form.PositionOfSlot(Shown));
  }
  if (Listed) {
    // Positions run over the filtered records when there is a filter, otherwise over the whole
    // sorted index. If a filter shows 2 of 5 records, Order gets the slots at positions 0 and 1.
    const int32_t Count = Form.Filtered() ? Form.ShownCount() : Form.IndexSize();
    Order.reserve(static_cast<size_t>(Count));
    for (int32_t Position = 0; Position < Count; ++Position)
      Order.push_back(Form.RecordSlot(Position));
  }
  TCsvExportResult Result;
  {
    // The inner block ends the progress before Tell can open a box; otherwise the box would come
    // up with the busy cursor set and the progress dialog still there.
    TCsvProgress Progress(Owner, QObject::tr("Exporting records..."), ShowProgressAfterMs);
    // ExportCsv gets a view of Order, not a copy, so the vector has to live until the call
    // returns.
    Result =
        ExportCsv(*Form.Engine().File(),
                  Listed ? std::optional<std::span<const int32_t>>(Order) : std::nullopt,
                  PosixOutputFiles(), QFile::encodeName(Path).toStdString(), &Progress, Layout);
  }
  TCsvOutcome Outcome{Result.Status == TCsvExportStatus::Done, Result.Records,
                      Result.Status == TCsvExportStatus::Cancelled};
  // Only the three failures open a box; a cancel goes back to the caller without one.
  if (!Outcome.Done && !Outcome.Cancelled)
    Tell(Owner, QMessageBox::Warning, QStringLiteral("CsvExportFailed"), Title,
         QObject::tr("The records could not be exported to %1.").arg(Shown(Path)),
         ExportFailure(Result.Status));
  return Outcome;
}

TCsvOutcome ImportCsvFile(TDataForm& Form, const QString& Path, QWidget* Owner,
                          int ShowProgressAfterMs) {
  const QString Title = QObject::tr("Import");
  TNameLayout Layout;
  if (!Form.FileOpen()) return {};
  if (!SavePendingEdit(Form, Owner, Title) || !LayoutOf(Form, Layout, Owner, Title)) return {};

  QFile File(Path);
  if (!File.open(QIODevice::ReadOnly)) {
    Tell(Owner, QMessageBox::Warning, QStringLiteral("CsvImportUnreadable"), Title,
         QObject::tr("The file %1 could not be read.").arg(Shown(Path)), File.errorString());
    return {};
  }
  const QByteArray Bytes = File.readAll();
  File.close();

  TCsvTableImport Import;
  {
    TCsvProgress Progress(Owner, QObject::tr("Importing records..."), ShowProgressAfterMs);
    // The engine reads straight from Bytes through the view, so Bytes must not change while the
    // import runs, although the progress dialog processes events meanwhile.
    Import =
        ImportCsvNames(Form.Engine(), std::string_view(Bytes.constData(), Bytes.size()), &Progress);
  }
  // A cancelled import returns before the form's index is touched. The checks after it tell a
  // fault in the CSV text, which has a line to show, from a failure of the table.
  if (Import.Cancelled) return {false, 0, true};
  if (!Import.Read.Ok()) {
    const TCsvImportResult& Read = Import.Read;
    const QString Place =
        Read.Column > 0
            ? QObject::tr("Line %1, column %2: %3.")
                  .arg(Read.Line)
                  .arg(Read.Column)
                  .arg(CsvProblemText(Read.Problem))
            : QObject::tr("Line %1: %2.").arg(Read.Line).arg(CsvProblemText(Read.Problem));
    Tell(Owner, QMessageBox::Warning, QStringLiteral("CsvImportRefused"), Title,
         QObject::tr("The file %1 was not imported; nothing was written.").arg(Shown(Path)), Place);
    return {};
  }
  if (!Import.Ok()) {
    Tell(Owner, QMessageBox::Warning, QStringLiteral("CsvImportFailed"), Title,
         QObject::tr("The records of %1 could not be imported; the table is as it was.")
             .arg(Shown(Path)),
         TableErrorSentence(Import.Error));
    return {};
  }

  // The new records join the order the form shows, and the form shows them.
  Form.Engine().Index().Invalidate();
  Form.SortIndex();
  // Goes to the form's current position again, not to the first of the new records.
  Form.GoToRecord(Form.Current());
  QString Detail;
  if (Import.Read.ReadAsCp1252)
    Detail = QObject::tr(
        "The file is not UTF-8 and was read as Windows-1252, "
        "the table's own code page.");
  Tell(Owner, QMessageBox::Information, QStringLiteral("CsvImported"), Title,
       ImportedWords(Import.Count(), Path), Detail);
  return {true, Import.Count(), false};
}

TCsvOutcome ExportCsvCommand(TDataForm& Form, QWidget* Owner) {
  const QString Path = QFileDialog::getSaveFileName(Owner, QObject::tr("Export"),
                                                    QStringLiteral("names.csv"), CsvFilter());
  // An empty path means the dialog was dismissed. For an existing file, Qt's save dialog has by
  // default already asked whether to replace it.
  if (Path.isEmpty()) return {};
  return ExportCsvFile(Form, Path, Owner);
}

TCsvOutcome ImportCsvCommand(TDataForm& Form, QWidget* Owner) {
  const QString Path =
      QFileDialog::getOpenFileName(Owner, QObject::tr("Import"), QString(), CsvFilter());
  // Leaving here keeps the pending edit unsaved and still open, since SavePendingEdit runs only
  // once ImportCsvFile is called.
  if (Path.isEmpty()) return {};
  return ImportCsvFile(Form, Path, Owner);
}
