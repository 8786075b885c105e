#include "commands/uCsvTransfer.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "commands/uCancelProgress.h"
#include "commands/uEditHistory.h"
#include "commands/uFormCommands.h"
#include "commands/uImportPreview.h"
#include "commands/uOutputTarget.h"
#include "exchange/CsvExport.h"
#include "exchange/CsvTableImport.h"
#include "exchange/VcardExport.h"
#include "exchange/VcardTableImport.h"
#include "form/uDataForm.h"
#include "form/uTableWords.h"
#include "os/LittleEndian.h"

namespace {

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
  if (!Form.Modified() || Form.Post()) return true;
  Tell(Owner, QMessageBox::Warning, QStringLiteral("CsvEditNotSaved"), Title,
       QObject::tr("The record being edited could not be saved, so nothing was done."),
       Form.SaveErrorReason());
  return false;
}

QString ImportedWords(int64_t Count, const QString& Path) {
  if (Count == 1) return QObject::tr("1 record was imported from %1.").arg(Shown(Path));
  if (Count == 0) return QObject::tr("No record was imported from %1.").arg(Shown(Path));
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
    case TCsvExportStatus::TargetIsTable:
      return TableTargetWords();
    case TCsvExportStatus::NotAFile:
      return QObject::tr(
          "Something other than a file (a folder, a pipe or a device) has that name.");
    case TCsvExportStatus::DanglingLink:
      return QObject::tr("That name is a link to a file that does not exist.");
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

namespace {

// Writes the records the form shows (Scope: all of them, or those a filter
// shows), in its order, with Write (the CSV or the vCard export) under a
// progress with Cancel, and tells a failure.
template <typename TWrite>
TCsvOutcome ExportShown(TDataForm& Form, const QString& Path, QWidget* Owner,
                        int ShowProgressAfterMs, TOutputScope Scope, const QString& Title,
                        TWrite Write) {
  TNameLayout Layout;
  if (!Form.FileOpen() || !Form.Engine().File()) return {};
  if (!SavePendingEdit(Form, Owner, Title) || !LayoutOf(Form, Layout, Owner, Title)) return {};

  // The rows follow the order the form shows: the sort's, or the file's, and
  // only the records a filter shows unless every record is asked for.
  std::vector<int32_t> Order;
  const bool OnlyShown = Scope == TOutputScope::Shown && Form.ShownRecords().Filtered();
  const bool Listed = Form.SortField() >= 0 || OnlyShown;
  if (Form.SortField() >= 0) {
    // Sorting may move the record just saved: the cursor goes with it.
    const int32_t Shown = Form.Current() >= 0 ? Form.RecordSlot(Form.Current()) : -1;
    Form.SortIndex();
    if (Shown >= 0) Form.GoToRecord(Form.ShownRecords().PositionOf(Shown));
  }
  if (Listed) {
    const int32_t Count = OnlyShown ? Form.ShownRecords().Count() : Form.IndexSize();
    Order.reserve(static_cast<size_t>(Count));
    for (int32_t Position = 0; Position < Count; ++Position)
      Order.push_back(OnlyShown ? Form.RecordSlot(Position)
                                : Form.Engine().Index().RecordSlot(Position));
  }
  TCsvExportResult Result;
  {
    TCancelProgress Progress(Owner, QObject::tr("Exporting records..."),
                             QStringLiteral("CsvProgress"), ShowProgressAfterMs);
    Result = Write(Listed ? std::optional<std::span<const int32_t>>(Order) : std::nullopt,
                   QFile::encodeName(Path).toStdString(), &Progress, Layout);
  }
  TCsvOutcome Outcome{Result.Status == TCsvExportStatus::Done, Result.Records,
                      Result.Status == TCsvExportStatus::Cancelled, OutputScopeWords(Form, Scope)};
  if (!Outcome.Done && !Outcome.Cancelled)
    Tell(Owner, QMessageBox::Warning, QStringLiteral("CsvExportFailed"), Title,
         QObject::tr("The records could not be exported to %1.").arg(Shown(Path)),
         ExportFailure(Result.Status));
  return Outcome;
}

}  // namespace

TCsvOutcome ExportCsvFile(TDataForm& Form, const QString& Path, QWidget* Owner,
                          int ShowProgressAfterMs, char Separator, TOutputScope Scope) {
  return ExportShown(Form, Path, Owner, ShowProgressAfterMs, Scope, QObject::tr("Export"),
                     [&](auto Order, const std::string& Target, TStepProgress* Progress,
                         const TNameLayout& Layout) {
                       return ExportCsv(*Form.Engine().File(), Order, PosixOutputFiles(), Target,
                                        Progress, Layout, Separator, Form.Engine().Path());
                     });
}

TCsvOutcome ExportVcardFile(TDataForm& Form, const QString& Path, QWidget* Owner,
                            int ShowProgressAfterMs, TOutputScope Scope) {
  return ExportShown(Form, Path, Owner, ShowProgressAfterMs, Scope, QObject::tr("Export as vCard"),
                     [&](auto Order, const std::string& Target, TStepProgress* Progress,
                         const TNameLayout& Layout) {
                       return ExportVcard(*Form.Engine().File(), Order, PosixOutputFiles(), Target,
                                          Progress, Layout, Form.Engine().Path());
                     });
}

namespace {

QString ImportTitle() {
  return QObject::tr("Import");
}

// The words for a file refused as a whole or for its first problem.
QString RefusalDetail(const TCsvImportResult& Read) {
  if (Read.Problem == TCsvProblem::Unreadable)
    return QObject::tr("The file could not be read: %1.")
        .arg(QString::fromLocal8Bit(std::strerror(Read.Errno)));
  if (IsFileProblem(Read.Problem) && Read.Line == 0)
    return QString::fromUtf8(CsvProblemText(Read.Problem)) + QLatin1Char('.');
  QString Reason = QString::fromUtf8(CsvProblemText(Read.Problem));
  for (const TCsvRowProblem& Problem : Read.Problems)
    if (Problem.Line == Read.Line && Problem.Column == Read.Column) {
      Reason = QString::fromStdString(CsvRowProblemText(Problem));
      break;
    }
  QString Place =
      Read.Column > 0
          ? QObject::tr("Line %L1, column %L2: %3.").arg(Read.Line).arg(Read.Column).arg(Reason)
          : QObject::tr("Line %L1: %2.").arg(Read.Line).arg(Reason);
  if (Read.ProblemRows > 1)
    Place += QLatin1Char(' ') +
             QObject::tr("%Ln row(s) have problems.", nullptr, static_cast<int>(Read.ProblemRows));
  return Place;
}

// The same for a vCard file, whose problems name a property.
QString RefusalDetail(const TVcardImportResult& Read) {
  if (Read.Problem == TVcardProblem::Unreadable)
    return QObject::tr("The file could not be read: %1.")
        .arg(QString::fromLocal8Bit(std::strerror(Read.Errno)));
  if (IsVcardFileProblem(Read.Problem) && Read.Line == 0)
    return QString::fromUtf8(VcardProblemText(Read.Problem)) + QLatin1Char('.');
  QString Reason = QString::fromUtf8(VcardProblemText(Read.Problem));
  for (const TVcardRowProblem& Problem : Read.Problems)
    if (Problem.Line == Read.Line && Problem.Property == Read.Property) {
      Reason = QString::fromStdString(VcardRowProblemText(Problem));
      break;
    }
  QString Place = Read.Property.empty() ? QObject::tr("Line %L1: %2.").arg(Read.Line).arg(Reason)
                                        : QObject::tr("Line %L1, property %2: %3.")
                                              .arg(Read.Line)
                                              .arg(QString::fromStdString(Read.Property), Reason);
  if (Read.ProblemRows > 1)
    Place += QLatin1Char(' ') +
             QObject::tr("%Ln card(s) have problems.", nullptr, static_cast<int>(Read.ProblemRows));
  return Place;
}

template <typename TRead>
void TellRefused(QWidget* Owner, const QString& Path, const TRead& Read) {
  Tell(Owner, QMessageBox::Warning, QStringLiteral("CsvImportRefused"), ImportTitle(),
       QObject::tr("The file %1 was not imported; nothing was written.").arg(Shown(Path)),
       RefusalDetail(Read));
}

// The whole file read and checked, with progress and Cancel.
// Given the head a preview showed (Previewed), a file that is no longer the
// one previewed is refused.
TCsvImportResult ReadWhole(TDataForm& Form, const QString& Path, const TCsvImportOptions& Options,
                           QWidget* Owner, int ShowProgressAfterMs,
                           const TCsvFileHead* Previewed = nullptr) {
  bool CountFailed = false;
  const int32_t InTable = Form.Engine().RecordCount(CountFailed);
  TCancelProgress Progress(Owner, QObject::tr("Checking the file..."),
                           QStringLiteral("CsvProgress"), ShowProgressAfterMs);
  return ReadCsvFile(QFile::encodeName(Path).toStdString(), Options, InTable, &Progress, Previewed);
}
TVcardImportResult ReadWholeVcard(TDataForm& Form, const QString& Path,
                                  const TCsvImportOptions& Options, QWidget* Owner,
                                  int ShowProgressAfterMs, const TCsvFileHead* Previewed) {
  bool CountFailed = false;
  const int32_t InTable = Form.Engine().RecordCount(CountFailed);
  TCancelProgress Progress(Owner, QObject::tr("Checking the file..."),
                           QStringLiteral("CsvProgress"), ShowProgressAfterMs);
  return ReadVcardFile(QFile::encodeName(Path).toStdString(), Options, InTable, &Progress,
                       Previewed);
}

// What the import's steps ask of a CSV and of a vCard read alike.
bool WasCancelled(const TCsvImportResult& Read) {
  return Read.Problem == TCsvProblem::Cancelled;
}
bool WasCancelled(const TVcardImportResult& Read) {
  return Read.Problem == TVcardProblem::Cancelled;
}
bool RefusesFile(const TCsvImportResult& Read) {
  return IsFileProblem(Read.Problem);
}
bool RefusesFile(const TVcardImportResult& Read) {
  return IsVcardFileProblem(Read.Problem);
}
void AppendNames(TTableEngine& Engine, TCsvTableImport& Import, TStepProgress* Progress) {
  AppendCsvNames(Engine, Import, Progress);
}
void AppendNames(TTableEngine& Engine, TVcardTableImport& Import, TStepProgress* Progress) {
  AppendVcardNames(Engine, Import, Progress);
}

// The import's records as it wrote them, numbered from FirstId, for its undo
// to tell another copy's later change of one from what this copy saved.
TRecordPrints ImportedPrints(TDataForm& Form, const TCsvNames& Names, int32_t FirstId) {
  TRecordPrints Prints(FirstId, static_cast<int32_t>(Names.Count()));
  TNameLayout Layout;
  if (!NameLayoutOf(Form.Engine().Codec(), Layout)) return Prints;
  constexpr int32_t kPerBlock = 4096;
  std::vector<uint8_t> Block(static_cast<size_t>(kPerBlock) *
                             static_cast<size_t>(Layout.RecordSize));
  for (int64_t First = 0; First < Names.Count(); First += kPerBlock) {
    const auto Count = static_cast<int32_t>(std::min<int64_t>(kPerBlock, Names.Count() - First));
    Names.EncodeRecords(First, Count, static_cast<int32_t>(FirstId + First), Block.data(), Layout);
    for (int32_t i = 0; i < Count; ++i)
      Prints.Note(Form.Engine().Codec(),
                  Block.data() + static_cast<size_t>(i) * static_cast<size_t>(Layout.RecordSize));
  }
  return Prints;
}

// Appends what Read holds (through TImport, the CSV or the vCard import) and
// tells the user; the form then shows the new records in their places.
template <typename TImport, typename TRead>
TCsvOutcome AppendAndTell(TDataForm& Form, const QString& Path, TRead Read, QWidget* Owner,
                          int ShowProgressAfterMs) {
  TImport Import;
  Import.Read = std::move(Read);
  {
    TCancelProgress Progress(Owner, QObject::tr("Importing records..."),
                             QStringLiteral("CsvProgress"), ShowProgressAfterMs);
    AppendNames(Form.Engine(), Import, &Progress);
  }
  if (Import.Cancelled) return {false, 0, true};
  if (!Import.Ok()) {
    Tell(Owner, QMessageBox::Warning, QStringLiteral("CsvImportFailed"), ImportTitle(),
         QObject::tr("The records of %1 could not be imported; the table is as it was.")
             .arg(Shown(Path)),
         TableErrorSentence(Import.Error));
    return {};
  }

  // The import is a step of its own, which Undo takes back whole; its
  // records are known by their IDs, numbered on from the first one's.
  if (std::vector<uint8_t> First(static_cast<size_t>(Form.GetRecordSize()));
      Import.FirstSlot >= 0 && Form.Engine().Codec().IdOffset() >= 0 &&
      Form.Engine().ReadSlot(Import.FirstSlot, First.data()) == Form.GetRecordSize()) {
    const int32_t FirstId = LoadLittleInt32(First.data() + Form.Engine().Codec().IdOffset());
    TFormCommands::Of(Form).History().RecordsImported(
        FirstId, Import.Count(), ImportedPrints(Form, Import.Read.Names, FirstId));
  }
  // The new records join the order the form shows, and the form shows them.
  Form.Engine().Index().Invalidate();
  Form.SortIndex();
  // Those that match the filter join the records it shows.
  Form.ShownRecords().RefreshFilter(Form.ShownRecords().FilterSlots());
  Form.GoToRecord(Form.Current());
  const QLocale Locale;
  QStringList Detail;
  const TRead& Done = Import.Read;
  if (Done.SkippedRows > 0)
    Detail << (Done.SkippedRows == 1
                   ? QObject::tr("1 row with a problem was left out.")
                   : QObject::tr("%1 rows with problems were left out.")
                         .arg(Locale.toString(static_cast<qlonglong>(Done.SkippedRows))));
  if (Done.ChangedNames > 0)
    Detail << (Done.ChangedNames == 1
                   ? QObject::tr("1 name was stored with the nearest letters the table has.")
                   : QObject::tr("%1 names were stored with the nearest letters the table has.")
                         .arg(Locale.toString(static_cast<qlonglong>(Done.ChangedNames))));
  if constexpr (std::is_same_v<TRead, TCsvImportResult>)
    if (Done.ReadAsCp1252)
      Detail << QObject::tr(
          "The file is not UTF-8 and was read as Windows-1252, "
          "the table's own code page.");
  Tell(Owner, QMessageBox::Information, QStringLiteral("CsvImported"), ImportTitle(),
       ImportedWords(Import.Count(), Path), Detail.join(QLatin1Char(' ')));
  return {true, Import.Count(), false};
}

// Whether the user still wants names most of which the table already holds
// (the same file imported again); true when few of them are there.
bool ImportDespiteDuplicates(TDataForm& Form, const TCsvNames& Names, QWidget* Owner,
                             int ShowProgressAfterMs, bool& Cancelled) {
  TNameLayout Layout;
  if (!Form.Engine().File() || !NameLayoutOf(Form.Engine().Codec(), Layout)) return true;
  int64_t Already;
  {
    TCancelProgress Progress(Owner, QObject::tr("Comparing with the table..."),
                             QStringLiteral("CsvProgress"), ShowProgressAfterMs);
    Already = CountNamesInTable(*Form.Engine().File(), Layout, Names, &Progress);
  }
  if (Already < 0) {
    Cancelled = true;
    return false;
  }
  if (Already == 0 || Already * 2 < Names.Count()) return true;
  const QString Count = QLocale().toString(static_cast<qlonglong>(Already));
  QMessageBox Box(QMessageBox::Question, ImportTitle(),
                  Already == 1 ? QObject::tr("This name is already in the table.")
                               : QObject::tr("These %1 names are already in the table.").arg(Count),
                  QMessageBox::NoButton, Owner);
  Box.setObjectName(QStringLiteral("CsvAlreadyInTable"));
  Box.setInformativeText(QObject::tr("Import them again as new records?"));
  QPushButton* Again = Box.addButton(QObject::tr("Import &Again"), QMessageBox::AcceptRole);
  Box.setDefaultButton(Box.addButton(QMessageBox::Cancel));
  Box.exec();
  return Box.clickedButton() == Again;
}

// The preview and what follows it: the whole file's check with ReadWhole
// (the preview again when it finds problems), the question on names already
// in the table, and the import.
template <typename TImport, typename TReadWhole>
TCsvOutcome PreviewThenImport(TDataForm& Form, const QString& Path, TImportPreview& Preview,
                              QWidget* Owner, int ShowProgressAfterMs, TReadWhole ReadWhole) {
  for (;;) {
    if (Preview.exec() != QDialog::Accepted) return {};
    auto Read = ReadWhole(Preview.Options(), &Preview.Head());
    if (WasCancelled(Read)) return {false, 0, true};
    if (RefusesFile(Read)) {
      TellRefused(Owner, Path, Read);
      return {};
    }
    if (!Read.Ok()) {
      // Problems past the preview's rows: the user chooses again, seeing them all.
      Preview.ShowCheck(std::move(Read));
      continue;
    }
    bool Cancelled = false;
    if (!ImportDespiteDuplicates(Form, Read.Names, Owner, ShowProgressAfterMs, Cancelled))
      return {false, 0, Cancelled};
    return AppendAndTell<TImport>(Form, Path, std::move(Read), Owner, ShowProgressAfterMs);
  }
}

}  // namespace

TCsvOutcome ImportCsvFile(TDataForm& Form, const QString& Path, QWidget* Owner,
                          int ShowProgressAfterMs, const TCsvImportOptions& Options) {
  TNameLayout Layout;
  if (!Form.FileOpen()) return {};
  if (!SavePendingEdit(Form, Owner, ImportTitle()) || !LayoutOf(Form, Layout, Owner, ImportTitle()))
    return {};
  TCsvImportResult Read = ReadWhole(Form, Path, Options, Owner, ShowProgressAfterMs);
  if (Read.Problem == TCsvProblem::Cancelled) return {false, 0, true};
  if (!Read.Ok()) {
    TellRefused(Owner, Path, Read);
    return {};
  }
  return AppendAndTell<TCsvTableImport>(Form, Path, std::move(Read), Owner, ShowProgressAfterMs);
}

TCsvOutcome PreviewAndImportCsvFile(TDataForm& Form, const QString& Path, QWidget* Owner,
                                    int ShowProgressAfterMs) {
  TNameLayout Layout;
  if (!Form.FileOpen()) return {};
  if (!SavePendingEdit(Form, Owner, ImportTitle()) || !LayoutOf(Form, Layout, Owner, ImportTitle()))
    return {};
  TCsvFileHead Head = ReadCsvFileHead(QFile::encodeName(Path).toStdString());
  // The CSV reader refuses a vCard file, which the vCard reader takes.
  if (Head.Problem == TCsvProblem::VcardFile) Head.Problem = TCsvProblem::None;
  if (Head.Problem != TCsvProblem::None) {
    TCsvImportResult Refused;
    Refused.Problem = Head.Problem;
    Refused.Errno = Head.Errno;
    TellRefused(Owner, Path, Refused);
    return {};
  }
  bool CountFailed = false;
  // A vCard file is told by its content, whatever its name.
  const bool Vcard = LooksLikeVcard(Head.Bytes);
  TImportPreview Preview(Path, std::move(Head), Form.Engine().RecordCount(CountFailed), Owner);
  if (Vcard)
    return PreviewThenImport<TVcardTableImport>(
        Form, Path, Preview, Owner, ShowProgressAfterMs,
        [&](const TCsvImportOptions& Options, const TCsvFileHead* Previewed) {
          return ReadWholeVcard(Form, Path, Options, Owner, ShowProgressAfterMs, Previewed);
        });
  return PreviewThenImport<TCsvTableImport>(
      Form, Path, Preview, Owner, ShowProgressAfterMs,
      [&](const TCsvImportOptions& Options, const TCsvFileHead* Previewed) {
        return ReadWhole(Form, Path, Options, Owner, ShowProgressAfterMs, Previewed);
      });
}

namespace {

// The two kinds of CSV a spreadsheet opens: commas, and semicolons for the
// locales whose decimal separator is the comma (a spreadsheet there splits
// at semicolons).
QString CommaFilter() {
  return QObject::tr("CSV, comma-separated (*.csv)");
}
QString SemicolonFilter() {
  return QObject::tr("CSV, semicolon-separated (*.csv)");
}

}  // namespace

QString ExportedWords(int64_t Count) {
  return QObject::tr("%Ln record(s) exported.", nullptr, static_cast<int>(Count));
}

QString ExportedToWords(int64_t Count, const QString& Path) {
  return QObject::tr("%Ln record(s) exported to %1", nullptr, static_cast<int>(Count))
      .arg(Shown(Path));
}

// The dialog's own "replace it?" would come before the check that the file
// is not the table itself: the program asks it, after that check.
TCsvOutcome ExportCsvCommand(TDataForm& Form, QWidget* Owner) {
  QFileDialog Dialog(Owner, QObject::tr("Export"), QStringLiteral("names.csv"));
  Dialog.setObjectName(QStringLiteral("CsvExportDialog"));
  Dialog.setAcceptMode(QFileDialog::AcceptSave);
  Dialog.setOption(QFileDialog::DontConfirmOverwrite);
  Dialog.setDefaultSuffix(QStringLiteral("csv"));
  Dialog.setNameFilters({CommaFilter(), SemicolonFilter()});
  Dialog.selectNameFilter(QLocale().decimalPoint() == QStringLiteral(",") ? SemicolonFilter()
                                                                          : CommaFilter());
  if (Dialog.exec() != QDialog::Accepted || Dialog.selectedFiles().isEmpty()) return {};
  QString Path = Dialog.selectedFiles().constFirst();
  // A platform dialog may not add the suffix itself.
  if (QFileInfo(Path).suffix().isEmpty()) Path += QStringLiteral(".csv");
  const char Separator = Dialog.selectedNameFilter() == SemicolonFilter() ? ';' : ',';
  if (!AcceptOutputTarget(Form, Path, QObject::tr("Export"), QStringLiteral("Csv"), Owner))
    return {};
  const TOutputScope Scope =
      AskOutputScope(Form, QObject::tr("Export"), QStringLiteral("Csv"), Owner);
  if (Scope == TOutputScope::Cancelled) return {};
  return ExportCsvFile(Form, Path, Owner, 500, Separator, Scope);
}

TCsvOutcome ImportCsvCommand(TDataForm& Form, QWidget* Owner) {
  const QString Path = QFileDialog::getOpenFileName(
      Owner, QObject::tr("Import"), QString(),
      QObject::tr("CSV and text files (*.csv *.txt *.tsv);;vCard (*.vcf *.vcard);;All files (*)"));
  if (Path.isEmpty()) return {};
  return PreviewAndImportCsvFile(Form, Path, Owner);
}

TCsvOutcome ExportVcardCommand(TDataForm& Form, QWidget* Owner, QString* Chosen) {
  const QString Title = QObject::tr("Export as vCard");
  QFileDialog Dialog(Owner, Title, QStringLiteral("names.vcf"));
  Dialog.setObjectName(QStringLiteral("VcardExportDialog"));
  Dialog.setAcceptMode(QFileDialog::AcceptSave);
  Dialog.setOption(QFileDialog::DontConfirmOverwrite);
  Dialog.setDefaultSuffix(QStringLiteral("vcf"));
  Dialog.setNameFilters({QObject::tr("vCard (*.vcf *.vcard)")});
  if (Dialog.exec() != QDialog::Accepted || Dialog.selectedFiles().isEmpty()) return {};
  QString Path = Dialog.selectedFiles().constFirst();
  // A platform dialog may not add the suffix itself.
  if (QFileInfo(Path).suffix().isEmpty()) Path += QStringLiteral(".vcf");
  if (!AcceptOutputTarget(Form, Path, Title, QStringLiteral("Csv"), Owner)) return {};
  // While a filter is on, the user says which records: a backup wants all.
  const TOutputScope Scope = AskOutputScope(Form, Title, QStringLiteral("Vcard"), Owner);
  if (Scope == TOutputScope::Cancelled) return {};
  if (Chosen) *Chosen = Path;
  return ExportVcardFile(Form, Path, Owner, 500, Scope);
}
