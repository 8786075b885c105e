/*
 * Shows how a CSV or vCard file would be read into the name table and lets the user correct the
 * reading before the import. A changed chooser writes to FOptions and calls Refresh, which parses
 * the head of the file again and sets the choosers to the layout that came out. ShowResult then
 * fills the tables and decides which buttons work, and Choose settles the options and accepts the
 * dialog. ShowCheck puts a result from outside in place of the head's, and it is shown the same
 * way until a chooser is changed.
 */
#include "commands/uImportPreview.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <utility>

#include "widgets/Cp1252.h"

namespace {

// A chooser's index is an index into these arrays, both when an option is set and when the parsed
// layout is shown, so the entries must stay in the order they are added to the choosers. A
// separator added here also needs its case in SeparatorText, which calls anything unknown a comma.
constexpr char kSeparators[] = {',', ';', '\t'};
constexpr TTextEncoding kEncodings[] = {TTextEncoding::Utf8, TTextEncoding::Utf16Le,
                                        TTextEncoding::Utf16Be, TTextEncoding::Windows1252};

QString SeparatorText(char Separator) {
  switch (Separator) {
    case ';':
      return QObject::tr("Semicolon");
    case '\t':
      return QObject::tr("Tab");
    default:
      return QObject::tr("Comma");
  }
}

QTableWidgetItem* Cell(const QString& Text) {
  auto* Item = new QTableWidgetItem(Text);
  // Setting the flags outright drops the editable, checkable and drag flags a new item starts
  // with.
  Item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
  return Item;
}

// Tab leaves a table for the next control, as in any dialog; the arrows move
// within it.
QTableWidget* NewTable(const QString& Name, const QString& AccessibleName,
                       const QStringList& Headers) {
  auto* Table = new QTableWidget(0, static_cast<int>(Headers.size()));
  Table->setObjectName(Name);
  Table->setAccessibleName(AccessibleName);
  Table->setTabKeyNavigation(false);
  Table->setHorizontalHeaderLabels(Headers);
  Table->verticalHeader()->hide();
  Table->horizontalHeader()->setStretchLastSection(true);
  Table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  Table->setSelectionBehavior(QAbstractItemView::SelectRows);
  return Table;
}

}  // namespace

// From 999,500 on the count is given in tenths of a million: 1,234,567 is 12.3 hundred thousands,
// rounded to 12 and shown as 1.2 million.
QString RoughCount(double Count, const QLocale& Locale) {
  if (Count >= 999500)
    return QObject::tr("%1 million").arg(Locale.toString(std::round(Count / 1e5) / 10, 'f', 1));
  // Two significant digits: the estimate is no closer than that.
  const double Step = Count >= 100 ? std::pow(10.0, std::floor(std::log10(Count)) - 1) : 1;
  // For 12,345 the logarithm's whole part is 4, so Step is 1,000 and the result 12,000. Below 100
  // Step is 1, which rounds to a whole number and keeps a zero away from the logarithm.
  return Locale.toString(static_cast<qlonglong>(std::round(Count / Step) * Step));
}

// The kind of file is settled once, from its bytes, and BuildChoosers and Refresh go by it. The
// test reads FHead because Head has been moved from by then. Refresh comes last, as it fills the
// widgets BuildChoosers makes.
TImportPreview::TImportPreview(const QString& Path, TCsvFileHead Head, int64_t RecordsInTable,
                               QWidget* Parent)
    : QDialog(Parent),
      FPath(Path),
      FHead(std::move(Head)),
      FRecordsInTable(RecordsInTable),
      FVcard(LooksLikeVcard(FHead.Bytes)) {
  setObjectName(QStringLiteral("ImportPreview"));
  setWindowTitle(tr("Import %1").arg(QDir::toNativeSeparators(Path)));
  BuildChoosers();
  Refresh();
}

void TImportPreview::BuildChoosers() {
  // The widgets are made without a parent; the dialog takes them over when its layout receives
  // them further down.
  FSeparator = new QComboBox;
  FSeparator->setObjectName(QStringLiteral("Separator"));
  for (const char Separator : kSeparators) FSeparator->addItem(SeparatorText(Separator));
  FEncoding = new QComboBox;
  FEncoding->setObjectName(QStringLiteral("Encoding"));
  for (const TTextEncoding Encoding : kEncodings)
    FEncoding->addItem(QString::fromLatin1(TextEncodingName(Encoding)));
  FHeader = new QCheckBox(tr("The first row names the columns"));
  FHeader->setObjectName(QStringLiteral("Header"));
  FLastName = new QComboBox;
  FLastName->setObjectName(QStringLiteral("LastNameColumn"));
  FFirstName = new QComboBox;
  FFirstName->setObjectName(QStringLiteral("FirstNameColumn"));

  auto* Choices = FChoices = new QFormLayout;
  Choices->addRow(tr("&Separator:"), FSeparator);
  Choices->addRow(tr("&Encoding:"), FEncoding);
  Choices->addRow(QString(), FHeader);
  Choices->addRow(tr("&LastName from:"), FLastName);
  Choices->addRow(tr("&FirstName from:"), FFirstName);
  auto* Hint = new QLabel(tr("The same column for both splits full names."));
  Hint->setEnabled(false);
  Choices->addRow(QString(), Hint);

  FRows = NewTable(QStringLiteral("PreviewRows"), tr("Names as they will be stored"),
                   {tr("LastName"), tr("FirstName")});
  // The two names share the width.
  FRows->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  FCount = new QLabel;
  FCount->setObjectName(QStringLiteral("RowCount"));
  FFault = new QLabel;
  FFault->setObjectName(QStringLiteral("Fault"));
  FFault->setWordWrap(true);
  // A vCard file's problems name the property (N, FN, ORG) where a CSV
  // file's name the column.
  FProblems =
      NewTable(QStringLiteral("Problems"), tr("Problems"),
               {tr("Line"), FVcard ? tr("Property") : tr("Column"), tr("Value"), tr("Reason")});
  // A vCard file has no separator, header or columns to choose: its encoding
  // is all that may be read otherwise.
  if (FVcard)
    for (QWidget* CsvOnly : {static_cast<QWidget*>(FSeparator), static_cast<QWidget*>(FHeader),
                             static_cast<QWidget*>(FLastName), static_cast<QWidget*>(FFirstName),
                             static_cast<QWidget*>(Hint)})
      Choices->setRowVisible(CsvOnly, false);

  auto* Buttons = new QDialogButtonBox;
  FCancel = Buttons->addButton(QDialogButtonBox::Cancel);
  FCancel->setObjectName(QStringLiteral("Cancel"));
  FSkip = Buttons->addButton(tr("S&kip Rows with Problems"), QDialogButtonBox::AcceptRole);
  FSkip->setObjectName(QStringLiteral("SkipRows"));
  FNearest = Buttons->addButton(tr("Store &Nearest Letters"), QDialogButtonBox::AcceptRole);
  FNearest->setObjectName(QStringLiteral("NearestLetters"));
  FImport = Buttons->addButton(tr("&Import"), QDialogButtonBox::AcceptRole);
  FImport->setObjectName(QStringLiteral("Import"));
  connect(FCancel, &QPushButton::clicked, this, &QDialog::reject);
  // Each of these buttons turns on its own setting and keeps the other, so that after a check is
  // shown in the same dialog, skipping rows can be added to storing nearest letters. Import
  // changes neither.
  connect(FSkip, &QPushButton::clicked, this, [this] { Choose(true, FOptions.ReplaceCharacters); });
  connect(FNearest, &QPushButton::clicked, this, [this] { Choose(FOptions.SkipBadRows, true); });
  connect(FImport, &QPushButton::clicked, this,
          [this] { Choose(FOptions.SkipBadRows, FOptions.ReplaceCharacters); });

  auto* Layout = new QVBoxLayout(this);
  Layout->addLayout(Choices);
  // Spare height goes three parts to the names and two to the problems; while the problems are
  // hidden, the names take it all.
  Layout->addWidget(FRows, 3);
  Layout->addWidget(FCount);
  Layout->addWidget(FFault);
  Layout->addWidget(FProblems, 2);
  Layout->addWidget(Buttons);
  resize(640, 620);

  // A change of separator, encoding or header reads the columns anew, so
  // their proposal starts again from the header's names.
  const auto Changed = [this](auto Apply) {
    // Wraps a step in a slot that accepts whatever arguments the signal carries. The step must run
    // before Refresh, which parses by FOptions. Clearing FWholeCheck makes the row count an
    // estimate again where the head is not the whole file, since Refresh reads no further than the
    // head.
    return [this, Apply](auto...) {
      Apply();
      FWholeCheck = false;
      Refresh();
    };
  };
  // The signals activated and clicked come from the user's actions, not from setCurrentIndex or
  // setChecked, so a detected value shown by Refresh does not become a choice. Another separator
  // splits the first row differently, so the header goes back to detection too; another encoding
  // keeps the header option.
  connect(FSeparator, &QComboBox::activated, this, Changed([this] {
            FOptions.Separator = kSeparators[FSeparator->currentIndex()];
            FOptions.Header = TCsvImportOptions::THeader::Detect;
            FOptions.LastNameColumn = FOptions.FirstNameColumn = TCsvImportOptions::kDetectColumn;
          }));
  connect(FEncoding, &QComboBox::activated, this, Changed([this] {
            FOptions.Encoding = kEncodings[FEncoding->currentIndex()];
            FOptions.LastNameColumn = FOptions.FirstNameColumn = TCsvImportOptions::kDetectColumn;
          }));
  connect(FHeader, &QCheckBox::clicked, this, Changed([this] {
            FOptions.Header = FHeader->isChecked() ? TCsvImportOptions::THeader::Yes
                                                   : TCsvImportOptions::THeader::No;
            FOptions.LastNameColumn = FOptions.FirstNameColumn = TCsvImportOptions::kDetectColumn;
          }));
  // Entry 0 is the empty choice, so the chooser's index is itself the column number, counted from
  // 1. Choosing one column leaves the option for the other as it was.
  connect(FLastName, &QComboBox::activated, this,
          Changed([this] { FOptions.LastNameColumn = FLastName->currentIndex(); }));
  connect(FFirstName, &QComboBox::activated, this,
          Changed([this] { FOptions.FirstNameColumn = FFirstName->currentIndex(); }));
}

void TImportPreview::Refresh() {
  // The whole head is read, for its problems and for the share of the file
  // its rows stand for; a megabyte takes milliseconds.
  if (FVcard) {
    FShownVcard = PreviewVcardNames(FHead.Bytes, FHead.Whole(), FOptions, FRecordsInTable, -1);
    const QSignalBlocker Blocker(FEncoding);
    // The position in kEncodings is the chooser's index: Utf16Le gives 1.
    FEncoding->setCurrentIndex(static_cast<int>(
        std::find(std::begin(kEncodings), std::end(kEncodings), FShownVcard.Encoding) -
        std::begin(kEncodings)));
    ShowResult();
    return;
  }
  FShown = PreviewCsvNames(FHead.Bytes, FHead.Whole(), FOptions, FRecordsInTable, -1);
  const TCsvLayout& Layout = FShown.Layout;
  {
    // The choosers show what the parse used, detected values included. FOptions is not written
    // here, so whatever was left to detection is detected anew by the next Refresh.
    const QSignalBlocker B1(FSeparator), B2(FEncoding), B3(FHeader);
    FSeparator->setCurrentIndex(static_cast<int>(
        std::find(std::begin(kSeparators), std::end(kSeparators), Layout.Separator) -
        std::begin(kSeparators)));
    FEncoding->setCurrentIndex(
        static_cast<int>(std::find(std::begin(kEncodings), std::end(kEncodings), Layout.Encoding) -
                         std::begin(kEncodings)));
    FHeader->setChecked(Layout.Header);
  }
  FillColumnChoosers();
  ShowResult();
}

// Reads the layout in FShown, so FShown must be replaced before the call, as Refresh and ShowCheck
// do.
void TImportPreview::FillColumnChoosers() {
  const TCsvLayout& Layout = FShown.Layout;
  for (QComboBox* Chooser : {FLastName, FFirstName}) {
    const QSignalBlocker Blocker(Chooser);
    Chooser->clear();
    Chooser->addItem(tr("(none: left empty)"));
    // Columns count from 1 and FirstRow from 0, so column 1 takes its text from FirstRow[0]. The
    // text is cut to 40 characters to keep a long cell from stretching the list.
    for (int32_t Column = 1; Column <= Layout.Columns(); ++Column) {
      const QString Name =
          QString::fromUtf8(Layout.FirstRow[static_cast<size_t>(Column - 1)]).left(40);
      // Under a header the cell is the column's name; without one it is a sample of the data,
      // which the brackets and ellipsis mark.
      Chooser->addItem(Layout.Header ? tr("Column %1: %2").arg(Column).arg(Name)
                                     : tr("Column %1 (%2…)").arg(Column).arg(Name));
    }
  }
  // The blockers in the loop ended with each pass, so setting the index needs its own. The clamp
  // keeps to the entries there are: with three columns, 5 selects entry 3 and a negative number
  // the empty choice.
  const QSignalBlocker B1(FLastName), B2(FFirstName);
  FLastName->setCurrentIndex(std::clamp(Layout.LastNameColumn, 0, Layout.Columns()));
  FFirstName->setCurrentIndex(std::clamp(Layout.FirstNameColumn, 0, Layout.Columns()));
}

namespace {

// What the preview needs of a CSV and of a vCard read alike: where a problem
// is, why, whether it refuses the whole file, and whether nearest letters
// would store its name.
QString Place(const TCsvRowProblem& Problem) {
  return QString::number(Problem.Column);
}
QString Place(const TVcardRowProblem& Problem) {
  return QString::fromStdString(Problem.Property);
}
QString Reason(const TCsvRowProblem& Problem) {
  return QString::fromStdString(CsvRowProblemText(Problem));
}
QString Reason(const TVcardRowProblem& Problem) {
  return QString::fromStdString(VcardRowProblemText(Problem));
}
// Empty when the result is good or its problem is not one of the whole file; ShowRead takes an
// empty text to mean that the file itself can be imported.
QString FileFaultText(const TCsvImportResult& Result) {
  return !Result.Ok() && IsFileProblem(Result.Problem)
             ? QString::fromUtf8(CsvProblemText(Result.Problem))
             : QString();
}
QString FileFaultText(const TVcardImportResult& Result) {
  return !Result.Ok() && IsVcardFileProblem(Result.Problem)
             ? QString::fromUtf8(VcardProblemText(Result.Problem))
             : QString();
}
bool Replaceable(const TCsvRowProblem& P) {
  return P.Problem == TCsvProblem::UnstorableCharacter || P.Problem == TCsvProblem::LineBreakOrTab;
}
bool Replaceable(const TVcardRowProblem& P) {
  return P.Problem == TVcardProblem::UnstorableCharacter ||
         P.Problem == TVcardProblem::LineBreakOrTab;
}

}  // namespace

// FVcard decides which of the two results is current. Their types differ, so ShowRead is a
// template, and the overloads of Place, Reason, FileFaultText and Replaceable pick the right
// reading for each.
void TImportPreview::ShowResult() {
  if (FVcard)
    ShowRead(FShownVcard);
  else
    ShowRead(FShown);
}

template <typename TResult>
void TImportPreview::ShowRead(const TResult& Result) {
  const QLocale Locale;
  // The smaller number is taken in 64 bits before the cast, so a large count cannot overflow the
  // int.
  const int Shown = static_cast<int>(std::min<int64_t>(Result.Names.Count(), kShownRows));
  FRows->setRowCount(Shown);
  for (int Row = 0; Row < Shown; ++Row) {
    // The names are converted back from their Windows-1252 bytes, so the row shows what the table
    // would hold rather than the file's own spelling. The table owns the items and deletes those
    // they replace.
    FRows->setItem(Row, 0, Cell(FromCp1252(Result.Names.LastName(Row))));
    FRows->setItem(Row, 1, Cell(FromCp1252(Result.Names.FirstName(Row))));
  }

  // The head tells the rows of the whole file only by its share of the bytes.
  QString Count;
  // With 12,345 rows in a head of 1,000,000 bytes and a file of 10,000,000, About is 123,450 and
  // the label says 120,000. An empty head is kept out of the division, and after a whole check the
  // count is given as it stands.
  if (Result.Partial && !FWholeCheck && FHead.Bytes.size() > 0) {
    const double About = static_cast<double>(Result.Rows) * static_cast<double>(FHead.FileSize) /
                         static_cast<double>(FHead.Bytes.size());
    Count = tr("About %1 rows; the whole file is checked when you import.")
                .arg(RoughCount(About, Locale));
  } else if (Result.Rows == 0 && Result.Ok()) {
    // Said only when the reading succeeded; a failed one with no rows gets the plain count below.
    Count = tr("The file holds no rows.");
  } else {
    const auto Rows = static_cast<qlonglong>(Result.Rows);
    Count = Rows == 1 ? tr("1 row.") : tr("%1 rows.").arg(Locale.toString(Rows));
  }
  // This number is not scaled up: beside an estimate, it still counts the problems met in the head
  // alone.
  if (Result.ProblemRows > 0) {
    const auto Bad = static_cast<qlonglong>(Result.ProblemRows);
    Count += QLatin1Char(' ') + (Bad == 1 ? tr("1 row has a problem.")
                                          : tr("%1 rows have problems.").arg(Locale.toString(Bad)));
  }
  FCount->setText(Count);

  const QString Fault = FileFaultText(Result);
  const bool FileFault = !Fault.isEmpty();
  FFault->setText(Fault);
  FFault->setVisible(FileFault);

  FProblems->setRowCount(static_cast<int>(Result.Problems.size()));
  for (int Row = 0; Row < FProblems->rowCount(); ++Row) {
    const auto& Problem = Result.Problems[static_cast<size_t>(Row)];
    FProblems->setItem(Row, 0, Cell(Locale.toString(static_cast<qlonglong>(Problem.Line))));
    FProblems->setItem(Row, 1, Cell(Place(Problem)));
    FProblems->setItem(Row, 2, Cell(QString::fromUtf8(Problem.Value)));
    FProblems->setItem(Row, 3, Cell(Reason(Problem)));
  }
  FProblems->resizeColumnsToContents();
  // Goes by the rows found, not by SkipBadRows, so the problems stay listed after the user has
  // chosen to skip them.
  FProblems->setVisible(Result.ProblemRows > 0);

  // While there are problems Return cancels; without, it imports.
  const bool Problems = Result.ProblemRows > 0 && !FOptions.SkipBadRows;
  const bool Empty = Result.Rows == 0 && !Result.Partial;
  // Chosen skipping lifts the block that problem rows put on Import; a fault of the whole file
  // keeps it in any case. A partial head without a row does not count as empty, since the rest of
  // the file may hold some.
  FImport->setEnabled(!FileFault && !Problems && !Empty);
  FSkip->setEnabled(!FileFault && Problems);
  // Offered only where it changes a name: a character the table has no byte
  // for, a line break or a tab.
  const bool AnyReplaceable = std::any_of(Result.Problems.begin(), Result.Problems.end(),
                                          [](const auto& P) { return Replaceable(P); });
  FNearest->setEnabled(!FileFault && Problems && AnyReplaceable && !FOptions.ReplaceCharacters);
  QPushButton* Default = FileFault || Problems || Empty ? FCancel : FImport;
  // The focus goes with the default because in a Qt dialog a focused push button takes Return
  // ahead of the default one. Left on another button, it would make Return do something else.
  for (QPushButton* Button : {FCancel, FSkip, FNearest, FImport})
    Button->setDefault(Button == Default);
  Default->setFocus();
}

// Both settings stay in FOptions after the dialog is accepted, so a check shown in it later is
// judged by them: with SkipRows set, its problem rows no longer hold back Import.
void TImportPreview::Choose(bool SkipRows, bool NearestLetters) {
  FOptions.SkipBadRows = SkipRows;
  FOptions.ReplaceCharacters = NearestLetters;
  if (FVcard) {
    accept();
    return;
  }
  // The whole file is read as the preview showed it. The encoding alone is
  // left to detect unless chosen: a byte past the head may show that an
  // ASCII beginning was Windows-1252 after all.
  const TCsvLayout& Layout = FShown.Layout;
  // From here on these options hold fixed values in place of detection. A later change of the
  // separator, encoding or header sets the columns back to detection, and the separator's does so
  // for the header as well.
  FOptions.Separator = Layout.Separator;
  FOptions.Header =
      Layout.Header ? TCsvImportOptions::THeader::Yes : TCsvImportOptions::THeader::No;
  FOptions.LastNameColumn = Layout.LastNameColumn;
  FOptions.FirstNameColumn = Layout.FirstNameColumn;
  accept();
}

// Meant for a dialog opened on a CSV file: ShowResult goes by FVcard, so on a vCard file it would
// go on showing the vCard result. The column choosers are filled again because the check brings
// its own layout.
void TImportPreview::ShowCheck(TCsvImportResult Check) {
  FShown = std::move(Check);
  FWholeCheck = true;
  FillColumnChoosers();
  ShowResult();
}

// The column choosers are hidden for a vCard file, so they are left alone. FWholeCheck must be set
// before ShowResult, or a result marked partial would be shown as an estimate.
void TImportPreview::ShowCheck(TVcardImportResult Check) {
  FShownVcard = std::move(Check);
  FWholeCheck = true;
  ShowResult();
}
