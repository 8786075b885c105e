// The command line's import: the CSV file (or standard input) read and
// checked whole, the columns it was read by checked against what the user
// may have meant, the names already in the table counted or left out, and
// then every name appended, or none.
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "commands/uCommandLine.h"
#include "commands/uCommandLineParts.h"
#include "engine/TableEngine.h"
#include "exchange/CsvDetect.h"
#include "exchange/CsvTableImport.h"
#include "exchange/NearestLetter.h"
#include "exchange/VcardImport.h"
#include "os/StandardStreams.h"

namespace {

QString Place(int64_t Line, int32_t Column) {
  return Column > 0 ? QStringLiteral("line %1, column %2").arg(Line).arg(Column)
                    : QStringLiteral("line %1").arg(Line);
}

// Whether --replace-characters would store a name of Problem.
bool ReplaceHelps(const TCsvRowProblem& Problem) {
  return Problem.Problem == TCsvProblem::LineBreakOrTab ||
         (Problem.Problem == TCsvProblem::UnstorableCharacter &&
          NearestLetters(Problem.Character) != nullptr);
}

// A CSV file the import refuses: where its faults are (the first twenty of
// them), and why; then what the options could do about them.
int Refused(const QString& CsvPath, const TCsvImportResult& Read,
            const TCsvImportOptions& Options) {
  if (Read.Problem == TCsvProblem::Unreadable) {
    Say(QStringLiteral("%1: cannot be read: %2; nothing was written")
            .arg(Shown(CsvPath), QString::fromLocal8Bit(std::strerror(Read.Errno))));
    return TCommandLine::kFailed;
  }
  if (IsFileProblem(Read.Problem) && Read.Line == 0) {
    Say(QStringLiteral("%1: %2; nothing was written")
            .arg(Shown(CsvPath), QString::fromUtf8(CsvProblemText(Read.Problem))));
    return TCommandLine::kFailed;
  }
  if (IsFileProblem(Read.Problem) || Read.Problems.empty()) {
    Say(QStringLiteral("%1: %2: %3; nothing was written")
            .arg(Shown(CsvPath), Place(Read.Line, Read.Column),
                 QString::fromUtf8(CsvProblemText(Read.Problem))));
    return TCommandLine::kFailed;
  }
  constexpr size_t kMostSaid = 20;
  for (size_t i = 0; i < Read.Problems.size() && i < kMostSaid; ++i) {
    const TCsvRowProblem& Problem = Read.Problems[i];
    Say(QStringLiteral("%1: %2: %3 (\"%4\")")
            .arg(Shown(CsvPath), Place(Problem.Line, Problem.Column),
                 QString::fromStdString(CsvRowProblemText(Problem)),
                 QString::fromUtf8(Problem.Value)));
  }
  QStringList Hints;
  if (!Options.SkipBadRows) Hints << QStringLiteral("--skip-bad-rows leaves them out");
  if (!Options.ReplaceCharacters &&
      std::any_of(Read.Problems.begin(), Read.Problems.end(), ReplaceHelps))
    Hints << QStringLiteral("--replace-characters stores the nearest letters");
  Say(QStringLiteral("%1: %2 rows with problems%3; nothing was written")
          .arg(Shown(CsvPath))
          .arg(Read.ProblemRows)
          .arg(Hints.isEmpty() ? QString()
                               : QStringLiteral(" (%1)").arg(Hints.join(QStringLiteral(", ")))));
  return TCommandLine::kFailed;
}

// The first row's fields as the user can tell them apart: 1 "Family",
// 2 "FirstName".
QString ColumnsWords(const TCsvLayout& Layout) {
  constexpr int32_t kMostListed = 12;
  QStringList Columns;
  for (int32_t i = 0; i < Layout.Columns() && i < kMostListed; ++i) {
    QString Name = QString::fromUtf8(Layout.FirstRow[static_cast<size_t>(i)]);
    if (Name.size() > 30) Name = Name.left(29) + QStringLiteral("\u2026");
    Columns << QStringLiteral("%1 \"%2\"").arg(i + 1).arg(Name);
  }
  if (Layout.Columns() > kMostListed) Columns << QStringLiteral("\u2026");
  return Columns.join(QStringLiteral(", "));
}

// UTF-8's byte-order mark read as Windows-1252 puts "ï»¿" before the first name.
bool MarkReadAsText(const TCsvLayout& Layout) {
  return !Layout.FirstRow.empty() &&
         Layout.FirstRow.front().starts_with("\xC3\xAF\xC2\xBB\xC2\xBF");
}

}  // namespace

TCsvImportOptions TCommandLine::ImportOptions(QString& Wrong) const {
  TCsvImportOptions Options;
  if (FParser.isSet(FSeparator) &&
      !CsvSeparatorFromName(FParser.value(FSeparator).toStdString(), Options.Separator))
    Wrong = QStringLiteral("--separator takes comma, semicolon or tab, not %1")
                .arg(FParser.value(FSeparator));
  if (FParser.isSet(FEncoding) &&
      (!TextEncodingFromName(FParser.value(FEncoding).toStdString(), Options.Encoding) ||
       Options.Encoding == TTextEncoding::Detect))
    Wrong = QStringLiteral("--encoding takes UTF-8, UTF-16LE, UTF-16BE or Windows-1252, not %1")
                .arg(FParser.value(FEncoding));
  for (const auto& [Option, Column] : {std::pair{&FLastNameColumn, &Options.LastNameColumn},
                                       std::pair{&FFirstNameColumn, &Options.FirstNameColumn}}) {
    if (!FParser.isSet(*Option)) continue;
    bool Number = false;
    const int Value = FParser.value(*Option).toInt(&Number);
    if (!Number || Value < 0)
      Wrong = QStringLiteral("--%1 takes a column's number from 1, or 0 for none, not %2")
                  .arg(Option->names().first(), FParser.value(*Option));
    else
      *Column = Value;
  }
  Options.SkipBadRows = FParser.isSet(FSkipBadRows);
  Options.ReplaceCharacters = FParser.isSet(FReplaceCharacters);
  return Options;
}

TCsvImportResult TCommandLine::ReadCsv(const QString& CsvPath, const TCsvImportOptions& Options,
                                       int64_t InTable, TStepProgress* Stop) const {
  if (CsvPath != QStringLiteral("-"))
    return ReadCsvFile(QFile::encodeName(CsvPath).toStdString(), Options, InTable, Stop);
  // Standard input is read once, whole, and then read as a file's bytes are.
  std::string Bytes;
  int Errno = 0;
  if (!ReadStandardInput(Bytes, kMostCsvFileBytes, Errno)) {
    TCsvImportResult Failed;
    Failed.Problem = Errno == EFBIG ? TCsvProblem::FileTooBig : TCsvProblem::Unreadable;
    Failed.Errno = Errno;
    return Failed;
  }
  return ReadCsvNames(Bytes, InTable, Stop, Options);
}

int TCommandLine::CheckColumns(const QString& CsvPath, const TCsvImportResult& Read) const {
  const TCsvLayout& Layout = Read.Layout;
  if (Read.Problem != TCsvProblem::None && Read.Problem != TCsvProblem::NoNameColumn &&
      !Read.Ok() && Layout.Columns() == 0)
    return kDone;
  // A column the options name that the file does not have is a wrong
  // argument, not a fault of the file.
  for (const QCommandLineOption* Option : {&FLastNameColumn, &FFirstNameColumn}) {
    if (!FParser.isSet(*Option) || FParser.value(*Option).toInt() <= Layout.Columns()) continue;
    Say(QStringLiteral("--%1 %2: %3 has %4 (%5)")
            .arg(Option->names().first(), FParser.value(*Option), Shown(CsvPath),
                 Layout.Columns() == 1 ? QStringLiteral("1 column")
                                       : QStringLiteral("%1 columns").arg(Layout.Columns()),
                 ColumnsWords(Layout)));
    Say(QStringLiteral("try nameform --help"));
    return kUsage;
  }
  // A name no column was found for, while the file has columns that could
  // hold it: the user chooses, rather than find every such name empty.
  const auto Unchosen = [&](const QCommandLineOption& Option, int32_t Column) {
    return Column == TCsvImportOptions::kNoColumn && !FParser.isSet(Option) &&
           !Layout.SplitsFullNames();
  };
  QStringList Missing;
  if (Unchosen(FLastNameColumn, Layout.LastNameColumn)) Missing << QStringLiteral("LastName");
  if (Unchosen(FFirstNameColumn, Layout.FirstNameColumn)) Missing << QStringLiteral("FirstName");
  int32_t Free = 0;
  for (int32_t i = 1; i <= Layout.Columns(); ++i) {
    const TCsvColumnRole Role = CsvColumnRole(Layout.FirstRow[static_cast<size_t>(i - 1)]);
    const bool Used = i == Layout.LastNameColumn || i == Layout.FirstNameColumn;
    if (!Used &&
        (!Layout.Header || Role == TCsvColumnRole::Other || Role == TCsvColumnRole::FullName ||
         Role == TCsvColumnRole::LastName || Role == TCsvColumnRole::FirstName))
      ++Free;
  }
  if (Missing.isEmpty() || (Free == 0 && Read.Problem != TCsvProblem::NoNameColumn)) return kDone;
  Say(QStringLiteral("%1: no column for %2: %3 %4; choose with %5 (0 leaves the name "
                     "empty)%6; nothing was written")
          .arg(Shown(CsvPath), Missing.join(QStringLiteral(" or ")),
               Layout.Header ? QStringLiteral("the header's columns are")
                             : QStringLiteral("the first row holds"),
               ColumnsWords(Layout),
               Missing.size() == 2
                   ? QStringLiteral("--last-name-column N and --first-name-column N")
               : Missing.front() == QStringLiteral("LastName")
                   ? QStringLiteral("--last-name-column N")
                   : QStringLiteral("--first-name-column N"),
               MarkReadAsText(Layout)
                   ? QStringLiteral(" (the file begins with UTF-8's byte-order mark: leave "
                                    "--encoding out, or give UTF-8)")
                   : QString()));
  return kFailed;
}

bool TCommandLine::SkipOrCountExisting(TTableEngine& Engine, TCsvNames& Names,
                                       TStepProgress* Stop) const {
  TNameLayout Layout;
  if (!Engine.File() || !NameLayoutOf(Engine.Codec(), Layout) || Names.Count() == 0) return true;
  std::vector<bool> Found;
  const int64_t Already = FindNamesInTable(*Engine.File(), Layout, Names, Found, Stop);
  if (Already < 0) return false;
  if (Already == 0) return true;
  const int64_t Count = Names.Count();
  if (FParser.isSet(FSkipExisting)) {
    Names = NamesWithout(Names, Found);
    Say(QStringLiteral("%1 of the %2 names were already in the table and were left out")
            .arg(Already)
            .arg(Count));
  } else {
    Say(QStringLiteral("%1 of the %2 names were already in the table and were imported again "
                       "(--skip-existing leaves them out)")
            .arg(Already)
            .arg(Count));
  }
  return true;
}

int TCommandLine::Import(const QString& CsvPath) {
  QString Wrong;
  const TCsvImportOptions Options = ImportOptions(Wrong);
  const QString Table = TablePath();
  TSignalStop Stop;
  // While another copy's import or delete holds the lock, the import waits
  // for it, saying so, as long as --wait allows.
  TLockWait Waiting(Table, Wait(), Stop);
  TEngineOptions EngineOptions;
  EngineOptions.LockWait = kLockTry;
  EngineOptions.AwaitLock = Waiting.Awaiter();
  TTableEngine Engine(EngineOptions);
  const auto OpenTable = [&] {
    const TTableError Error = Engine.Open(QFile::encodeName(Table).toStdString(), NameFormShape);
    if (Error == TTableError::None) return true;
    if (Error == TTableError::NotATable && !Engine.NotATableReason().empty())
      Say(QStringLiteral("%1: not a table: %2; nothing was written")
              .arg(Shown(Table), QString::fromStdString(Engine.NotATableReason())));
    else
      Say(QStringLiteral("%1: the table could not be opened: %2")
              .arg(Shown(Table), QString::fromUtf8(TableErrorReason(Error))));
    return false;
  };
  // A missing table is made, as the window makes it at its first start, so
  // that a backup can be read back on a new machine; but only for a file
  // that passes, so that a refused one leaves no empty table behind.
  const bool Exists = QFileInfo::exists(Table);
  if (Exists && !OpenTable()) return kFailed;
  // A vCard file is told by --format, else by its name or its content
  // (standard input by --format alone).
  const std::optional<bool> Format = FormatIsVcard();
  if (Format
          ? *Format
          : NamedAsVcard(CsvPath) ||
                (CsvPath != QStringLiteral("-") &&
                 LooksLikeVcard(ReadCsvFileHead(QFile::encodeName(CsvPath).toStdString()).Bytes)))
    return ImportVcard(CsvPath, Engine, Stop, OpenTable, Exists);
  bool CountFailed = false;
  TCsvTableImport Import;
  Import.Read = ReadCsv(CsvPath, Options, Exists ? Engine.RecordCount(CountFailed) : 0, &Stop);
  if (Import.Read.Problem == TCsvProblem::Cancelled || Stop.Signal())
    return Stopped(Stop, QStringLiteral("nothing was written"));
  if (const int Columns = CheckColumns(CsvPath, Import.Read); Columns != kDone) return Columns;
  if (!Import.Read.Ok()) return Refused(CsvPath, Import.Read, Options);
  if (!Exists && !OpenTable()) return kFailed;
  if (!SkipOrCountExisting(Engine, Import.Read.Names, &Stop))
    return Stopped(Stop, QStringLiteral("nothing was written"));

  AppendCsvNames(Engine, Import, &Stop);
  if (Import.Cancelled || Stop.Signal())
    return Stopped(Stop, QStringLiteral("nothing was written"));
  if (Import.NotNames) {
    Say(QStringLiteral("%1: the records have no ID, LastName and FirstName").arg(Shown(Table)));
    return kFailed;
  }
  if (!Import.Ok()) {
    Say(QStringLiteral("%1: the records of %2 could not be appended: %3; the table is as it was")
            .arg(Shown(Table), Shown(CsvPath), QString::fromUtf8(TableErrorReason(Import.Error))));
    return kFailed;
  }
  const TCsvImportResult& Done = Import.Read;
  // A choice the user made is not news to them.
  if (Done.ReadAsCp1252 && Done.Layout.EncodingDetected)
    Say(QStringLiteral("%1 is not UTF-8 and was read as Windows-1252").arg(Shown(CsvPath)));
  if (Done.SkippedRows > 0)
    Say(QStringLiteral("%1: %2 rows with problems were left out")
            .arg(Shown(CsvPath))
            .arg(Done.SkippedRows));
  if (Done.ChangedNames > 0)
    Say(QStringLiteral("%1: %2 names were stored with the nearest letters the table has")
            .arg(Shown(CsvPath))
            .arg(Done.ChangedNames));
  Say(QStringLiteral("%1 imported from %2 into %3")
          .arg(RecordsWords(Import.Count()),
               CsvPath == QStringLiteral("-") ? QStringLiteral("standard input") : Shown(CsvPath),
               Shown(Table)));
  return kDone;
}
