/*
 * Turns the form's records into a paged list and sends it to a PDF file, a printer or a preview.
 * Each path first runs Prepare, which fills a TListJob with the rows and the heading texts; the
 * job then makes a TListPrinter for the page layout in use, and that draws the pages. The commands
 * ask their questions and hand over to ExportPdfFile or PrintList, which do the work and tell
 * failures themselves. A PDF goes through TOutputDevice into a TOutputFile, committed only after
 * every page and every write succeeded.
 */
#include "commands/uListOutput.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QIODevice>
#include <QLocale>
#include <QMessageBox>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <optional>

#include "commands/uCancelProgress.h"
#include "commands/uFormRows.h"
#include "commands/uListPrinter.h"
#include "commands/uOutputTarget.h"
#include "commands/uPrintPreview.h"
#include "engine/NameTableLayout.h"
#include "form/uDataForm.h"
#include "os/TOutputFile.h"

namespace {

// QPdfWriter's output into a TOutputFile, so that the PDF is put in place
// whole, as the CSV export's file is. A failed write is remembered: the PDF
// writer does not look at what a write answers.
class TOutputDevice final : public QIODevice {
 public:
  explicit TOutputDevice(TOutputFile& File) : FFile(File) {}
  // Tells Qt that the device cannot seek: bytes are only appended, in the order they come.
  bool isSequential() const override { return true; }
  bool Failed() const { return FFailed; }

 protected:
  qint64 readData(char*, qint64) override { return -1; }
  qint64 writeData(const char* Data, qint64 Size) override {
    // After one failed write no later one reaches the file, so Failed() stays true to the end.
    if (FFailed || !FFile.Write(Data, static_cast<size_t>(Size))) {
      FFailed = true;
      return -1;
    }
    return Size;
  }

 private:
  // Borrowed: the file must outlive the device.
  TOutputFile& FFile;
  bool FFailed = false;
};

void Tell(QWidget* Owner, const QString& Name, const QString& Title, const QString& Text,
          const QString& Detail = {}) {
  QMessageBox Box(QMessageBox::Warning, Title, Text, QMessageBox::Ok, Owner);
  Box.setObjectName(Name);
  Box.setInformativeText(Detail);
  Box.exec();
}

// What every list needs: the pending edit saved, the table known to hold
// names, and the records in the order shown.
struct TListJob {
  TNameLayout Layout;
  // Optional because the rows can be built only once Prepare has found the layout.
  std::optional<TFormRows> Rows;
  QString Title;  // the table's file name
  QString Date;
  QString Scope;  // what the list holds, while a filter is on
  TListPrinter MakePrinter(const QPageLayout& Page) const { return {Page, Title, Date, Scope}; }
};

// Fills Job, or returns false with nothing to list. Without an open table it returns false
// silently; the other two refusals are told in a box here, so callers just return.
bool Prepare(TDataForm& Form, QWidget* Owner, const QString& Command, TListJob& Job,
             TOutputScope Scope = TOutputScope::Shown) {
  if (!Form.FileOpen() || !Form.Engine().File()) return false;
  // Posting comes before the rows are built, so that the list includes the edit.
  if (Form.Modified() && !Form.Post()) {
    Tell(Owner, QStringLiteral("ListEditNotSaved"), Command,
         QObject::tr("The record being edited could not be saved, so nothing was done."),
         Form.SaveErrorReason());
    return false;
  }
  if (!NameLayoutOf(Form.Engine().Codec(), Job.Layout)) {
    Tell(Owner, QStringLiteral("ListNotNames"), Command,
         QObject::tr("This table's records have no ID, LastName and FirstName fields."));
    return false;
  }
  Job.Rows.emplace(Form, Job.Layout, Scope == TOutputScope::All);
  Job.Scope = OutputScopeWords(Form, Scope);
  Job.Title =
      QFileInfo(QFile::decodeName(QByteArray::fromStdString(Form.Engine().Path()))).fileName();
  Job.Date = QLocale().toString(QDate::currentDate(), QLocale::LongFormat);
  return true;
}

// The paper the user's locale uses, with margins a desk printer can print in.
QPageLayout PdfPageLayout() {
  // Only the US system gets Letter; the UK's imperial system gets A4 like the metric ones.
  const QPageSize Paper(QLocale().measurementSystem() == QLocale::ImperialUSSystem
                            ? QPageSize::Letter
                            : QPageSize::A4);
  return QPageLayout(Paper, QPageLayout::Portrait, QMarginsF(15, 15, 15, 15),
                     QPageLayout::Millimeter);
}

// For messages only; the file itself is created from the unchanged path.
QString Shown(const QString& Path) {
  return QDir::toNativeSeparators(Path);
}

}  // namespace

TListOutcome ExportPdfFile(TDataForm& Form, const QString& Path, QWidget* Owner,
                           int ShowProgressAfterMs, TOutputScope Scope) {
  const QString Command = QObject::tr("Export as PDF");
  // Written over itself, the table would become a PDF.
  if (RefuseTableTarget(Form, Path, Command, QStringLiteral("Pdf"), Owner)) return {};
  TListJob Job;
  if (!Prepare(Form, Owner, Command, Job, Scope)) return {};
  const QString Failed = QObject::tr("The records could not be exported to %1.").arg(Shown(Path));

  std::unique_ptr<TOutputFile> File =
      PosixOutputFiles().Create(QFile::encodeName(Path).toStdString());
  if (!File) {
    Tell(Owner, QStringLiteral("PdfExportFailed"), Command, Failed,
         QObject::tr("No file could be created in that folder."));
    return {};
  }
  // Declared after File, so it is destroyed before the file it writes to.
  TOutputDevice Device(*File);
  Device.open(QIODevice::WriteOnly);
  TListPrinter::TOutcome Outcome;
  int64_t Pages = 0;
  {
    // The block ends the painter and the writer before the device is closed and its failures are
    // looked at.
    QPdfWriter Writer(&Device);
    Writer.setPageLayout(PdfPageLayout());
    Writer.setTitle(Job.Title);
    Writer.setCreator(QStringLiteral("nameform"));
    const TListPrinter List = Job.MakePrinter(Writer.pageLayout());
    // At least 1 even for an empty list, which then prints one page saying that there are no
    // records.
    Pages = List.PageCount(Job.Rows->Count());
    TCancelProgress Progress(Owner, QObject::tr("Exporting records..."),
                             QStringLiteral("PdfProgress"), ShowProgressAfterMs);
    QPainter Painter(&Writer);
    Outcome = List.Print(Painter, Writer, *Job.Rows, 0, Pages - 1, &Progress);
    Painter.end();  // writes the PDF's trailer
  }
  Device.close();
  // Leaves before Commit and without a message, as the user asked for the stop.
  if (Outcome == TListPrinter::TOutcome::Cancelled) return {false, 0, true};
  // Not committed, the temporary file goes with File.
  QString Reason;
  // The order matters: Commit runs only when all pages were drawn and no write failed, since the
  // conditions before it cut the test short. An empty Reason afterwards means that the file is in
  // place.
  if (Outcome == TListPrinter::TOutcome::ReadFailed)
    Reason = QObject::tr("The table could not be read.");
  else if (Outcome != TListPrinter::TOutcome::Done || Device.Failed() || !File->Commit())
    Reason = QObject::tr("The file could not be written; the disk may be full.");
  if (!Reason.isEmpty()) {
    Tell(Owner, QStringLiteral("PdfExportFailed"), Command, Failed, Reason);
    return {};
  }
  return {true, Pages, false, Job.Scope};
}

// The dialog's own "replace it?" would come before the check that the file
// is not the table itself: the program asks it, after that check.
TListOutcome ExportPdfCommand(TDataForm& Form, QWidget* Owner) {
  const QString Command = QObject::tr("Export as PDF");
  QFileDialog Dialog(Owner, Command, QStringLiteral("names.pdf"),
                     QObject::tr("PDF files (*.pdf);;All files (*)"));
  Dialog.setObjectName(QStringLiteral("PdfExportDialog"));
  Dialog.setAcceptMode(QFileDialog::AcceptSave);
  Dialog.setOption(QFileDialog::DontConfirmOverwrite);
  // A name typed without an ending gets one: "names" becomes "names.pdf".
  Dialog.setDefaultSuffix(QStringLiteral("pdf"));
  if (Dialog.exec() != QDialog::Accepted || Dialog.selectedFiles().isEmpty()) return {};
  const QString Path = Dialog.selectedFiles().constFirst();
  if (!AcceptOutputTarget(Form, Path, Command, QStringLiteral("Pdf"), Owner)) return {};
  // Asked only once the target is accepted, so a refused file costs the user no further question.
  const TOutputScope Scope = AskOutputScope(Form, Command, QStringLiteral("Pdf"), Owner);
  if (Scope == TOutputScope::Cancelled) return {};
  return ExportPdfFile(Form, Path, Owner, 500, Scope);
}

TListOutcome PrintList(TDataForm& Form, QPrinter& Printer, QWidget* Owner, int ShowProgressAfterMs,
                       TOutputScope Scope) {
  const QString Command = QObject::tr("Print");
  TListJob Job;
  if (!Prepare(Form, Owner, Command, Job, Scope)) return {};
  // The layout is read from the printer now, after any dialog, so a changed paper size or
  // orientation changes the page count too.
  const TListPrinter List = Job.MakePrinter(Printer.pageLayout());
  int64_t From = 0;
  int64_t To = List.PageCount(Job.Rows->Count()) - 1;
  // The printer counts pages from 1, the list from 0. Pages 3 to 5 of 10 give From = 2 and To =
  // min(9, 4) = 4, and the outcome reports 4 - 2 + 1 = 3 pages. A fromPage of 0 means that no
  // range was set, and all pages are printed.
  if (Printer.printRange() == QPrinter::PageRange && Printer.fromPage() > 0) {
    From = Printer.fromPage() - 1;
    To = std::min<int64_t>(To, Printer.toPage() - 1);
  }
  TListPrinter::TOutcome Outcome;
  {
    TCancelProgress Progress(Owner, QObject::tr("Printing records..."),
                             QStringLiteral("PrintProgress"), ShowProgressAfterMs);
    QPainter Painter;
    // Begun explicitly rather than in the constructor, so that a printer that does not start is
    // told apart from one that fails midway.
    if (!Painter.begin(&Printer)) {
      Tell(Owner, QStringLiteral("PrintFailed"), Command,
           QObject::tr("The printer could not be started."));
      return {};
    }
    Outcome = List.Print(Painter, Printer, *Job.Rows, From, To, &Progress);
    // A cancelled job is taken back where the printer's driver can; where it
    // cannot, the pages drawn so far still print.
    if (Outcome != TListPrinter::TOutcome::Done) Printer.abort();
    Painter.end();
  }
  if (Outcome == TListPrinter::TOutcome::Cancelled) return {false, 0, true};
  if (Outcome != TListPrinter::TOutcome::Done) {
    Tell(Owner, QStringLiteral("PrintFailed"), Command, QObject::tr("The list was not printed."),
         Outcome == TListPrinter::TOutcome::ReadFailed
             ? QObject::tr("The table could not be read.")
             : QObject::tr("The printer took no more pages."));
    return {};
  }
  return {true, To - From + 1, false, Job.Scope};
}

namespace {

// The system's print dialog for Printer, with the page range offered for the
// list's pages; true when the user chose to print.
bool AskToPrint(QPrinter& Printer, int64_t Pages, QWidget* Owner) {
  QPrintDialog Dialog(&Printer, Owner);
  Dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
  Dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
  Dialog.setOption(QAbstractPrintDialog::PrintCurrentPage, false);
  // The dialog takes int page numbers, so a larger 64-bit count is capped.
  Dialog.setMinMax(1, static_cast<int>(std::min<int64_t>(Pages, INT32_MAX)));
  return Dialog.exec() == QDialog::Accepted;
}

}  // namespace

TListOutcome PrintCommand(TDataForm& Form, QWidget* Owner) {
  QPrinter Printer(QPrinter::HighResolution);
  // The scope comes before the print dialog because it decides how many pages the dialog can
  // offer.
  const TOutputScope Scope =
      AskOutputScope(Form, QObject::tr("Print"), QStringLiteral("Print"), Owner);
  if (Scope == TOutputScope::Cancelled) return {};
  int64_t Pages = 1;
  {
    // This job serves only to count the pages and is gone before the dialog opens; PrintList
    // prepares its own.
    TListJob Job;
    if (!Prepare(Form, Owner, QObject::tr("Print"), Job, Scope)) return {};
    Pages = Job.MakePrinter(Printer.pageLayout()).PageCount(Job.Rows->Count());
  }
  if (!AskToPrint(Printer, Pages, Owner)) return {};
  return PrintList(Form, Printer, Owner, 500, Scope);
}

void PrintPreviewCommand(TDataForm& Form, QWidget* Owner) {
  QPrinter Printer(QPrinter::HighResolution);
  TListJob Job;
  if (!Prepare(Form, Owner, QObject::tr("Print Preview"), Job)) return;
  // The preview works on Printer and Job by reference, and so do both callbacks; they are declared
  // before it and stay alive until exec() returns.
  TPrintPreview Preview(
      Printer, *Job.Rows,
      [&] { return std::make_unique<TListPrinter>(Job.MakePrinter(Printer.pageLayout())); },
      [&] {
        const int64_t Pages = Job.MakePrinter(Printer.pageLayout()).PageCount(Job.Rows->Count());
        // Printing from the preview uses PrintList's default scope, Shown, the same one Prepare
        // used for the preview above.
        if (AskToPrint(Printer, Pages, Owner)) PrintList(Form, Printer, Owner);
      },
      Owner);
  Preview.exec();
}
