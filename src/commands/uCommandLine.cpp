#include "commands/uCommandLine.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "engine/TableEngine.h"
#include "exchange/CsvExport.h"
#include "exchange/CsvTableImport.h"
#include "form/uStrUtils.h"
#include "os/EndSignals.h"
#include "os/ExePath.h"

namespace {

// The name form's table beside the executable, and the shape of its records,
// as the window's form answers for them (TForm1).
constexpr const char* kOwnTable = "MyInfo.dat";

TFieldCodec NameFormShape() {
  return TFieldCodec({{"ID", fkCounter, 4, true},
                      {"LastName", fkString, NameTable::kNameSize, true},
                      {"FirstName", fkString, NameTable::kNameSize, true}},
                     TNameLayout{}.RecordSize);
}

void Say(const QString& Text) {
  std::fprintf(stderr, "nameform: %s\n", qPrintable(Text));
}

QString Shown(const QString& Path) {
  return QDir::toNativeSeparators(Path);
}

// Stops the work at Ctrl+C, SIGTERM or SIGHUP: the signals are blocked, so
// one that came waits to be seen here, and the work then undoes itself as at
// a Cancel instead of dying with a temporary file or a half-read table left.
class TSignalStop final : public TStepProgress {
 public:
  bool Step(int64_t, int64_t) override {
    if (!FSignal) FSignal = PendingEndSignal();
    return FSignal == 0;
  }
  int Signal() const { return FSignal; }

 private:
  int FSignal = 0;
};

int Stopped(const TSignalStop& Stop, const QString& Done) {
  Say(QStringLiteral("stopped by signal %1; %2").arg(Stop.Signal()).arg(Done));
  return 128 + Stop.Signal();
}

// A CSV file the import refuses: where its faults are (the first twenty of
// them), and why.
int Refused(const QString& CsvPath, const TCsvImportResult& Read) {
  const auto Place = [](int64_t Line, int32_t Column) {
    return Column > 0 ? QStringLiteral("line %1, column %2").arg(Line).arg(Column)
                      : QStringLiteral("line %1").arg(Line);
  };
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
  Say(QStringLiteral("%1: %2 rows with problems (--skip-bad-rows leaves them out, "
                     "--replace-characters stores the nearest letters); nothing was written")
          .arg(Shown(CsvPath))
          .arg(Read.ProblemRows));
  return TCommandLine::kFailed;
}

}  // namespace

bool TCommandLine::Asked(int Argc, char** Argv) {
  for (int i = 1; i < Argc; ++i) {
    const QByteArray Argument(Argv[i]);
    if (Argument.startsWith("--") || !Argument.startsWith('-') || Argument == "-h" ||
        Argument == "-?" || Argument == "-v")
      return true;
  }
  return false;
}

TCommandLine::TCommandLine(QStringList Arguments)
    : FArguments(std::move(Arguments)),
      FExport(QStringLiteral("export"),
              QStringLiteral("Write the table's records to <file>, a CSV file (UTF-8, "
                             "header ID,LastName,FirstName). The file appears whole or "
                             "not at all."),
              QStringLiteral("file")),
      FImport(QStringLiteral("import"),
              QStringLiteral("Append the names of <file>, a CSV file, to the table as new "
                             "records: all of them, or none when the file is refused."),
              QStringLiteral("file")),
      FTable(QStringLiteral("table"),
             QStringLiteral("The table to work on (default: MyInfo.dat beside the program, "
                            "the table the window shows)."),
             QStringLiteral("path")),
      FSeparator(QStringLiteral("separator"),
                 QStringLiteral("With --import: the file's separator, comma, semicolon or tab "
                                "(default: detected)."),
                 QStringLiteral("name")),
      FEncoding(QStringLiteral("encoding"),
                QStringLiteral("With --import: the file's encoding, UTF-8, UTF-16LE, UTF-16BE or "
                               "Windows-1252 (default: detected)."),
                QStringLiteral("name")),
      FLastNameColumn(QStringLiteral("last-name-column"),
                      QStringLiteral("With --import: the column (from 1; 0 for none) that fills "
                                     "LastName (default: from the header's names). The same "
                                     "column for both names splits full names."),
                      QStringLiteral("n")),
      FFirstNameColumn(QStringLiteral("first-name-column"),
                       QStringLiteral("With --import: the column (from 1; 0 for none) that fills "
                                      "FirstName (default: from the header's names)."),
                       QStringLiteral("n")),
      FSkipBadRows(QStringLiteral("skip-bad-rows"),
                   QStringLiteral("With --import: leave out the rows with problems instead of "
                                  "refusing the file.")),
      FReplaceCharacters(QStringLiteral("replace-characters"),
                         QStringLiteral("With --import: store the nearest letters the table has "
                                        "for characters it lacks (r for \u0159), and a blank for a "
                                        "line break or tab inside a name.")),
      FHelp(FParser.addHelpOption()),
      FVersion(FParser.addVersionOption()) {
  AddOptions();
}

void TCommandLine::AddOptions() {
  FParser.setApplicationDescription(
      QStringLiteral("Keeps a table of names. Without options it opens its window; with "
                     "--export or --import it works without one, for scripts and backups."));
  FParser.addOptions({FExport, FImport, FTable, FSeparator, FEncoding, FLastNameColumn,
                      FFirstNameColumn, FSkipBadRows, FReplaceCharacters});
}

QString TCommandLine::TablePath() const {
  if (FParser.isSet(FTable)) return FParser.value(FTable);
  return QFile::decodeName(QByteArray::fromStdString(PathPart(ExePath()) + kOwnTable));
}

int TCommandLine::Run() {
  if (!FParser.parse(FArguments)) {
    Say(FParser.errorText());
    Say(QStringLiteral("try nameform --help"));
    return kUsage;
  }
  if (FParser.isSet(FHelp)) {
    std::fputs(qPrintable(FParser.helpText()), stdout);
    return kDone;
  }
  if (FParser.isSet(FVersion)) {
    std::printf("%s %s\n", qPrintable(QCoreApplication::applicationName()),
                qPrintable(QCoreApplication::applicationVersion()));
    return kDone;
  }
  QString Wrong;
  if (!FParser.positionalArguments().isEmpty())
    Wrong = QStringLiteral("unexpected argument: %1").arg(FParser.positionalArguments().first());
  else if (FParser.isSet(FExport) == FParser.isSet(FImport))
    Wrong = QStringLiteral("give either --export FILE or --import FILE");
  else if (FParser.values(FExport).size() > 1 || FParser.values(FImport).size() > 1 ||
           FParser.values(FTable).size() > 1 || FParser.values(FSeparator).size() > 1 ||
           FParser.values(FEncoding).size() > 1 || FParser.values(FLastNameColumn).size() > 1 ||
           FParser.values(FFirstNameColumn).size() > 1)
    Wrong = QStringLiteral("each option may be given once");
  else if (FParser.isSet(FExport) &&
           (FParser.isSet(FSeparator) || FParser.isSet(FEncoding) ||
            FParser.isSet(FLastNameColumn) || FParser.isSet(FFirstNameColumn) ||
            FParser.isSet(FSkipBadRows) || FParser.isSet(FReplaceCharacters)))
    Wrong = QStringLiteral("the reading options go with --import only");
  else
    ImportOptions(Wrong);
  if (!Wrong.isEmpty()) {
    Say(Wrong);
    Say(QStringLiteral("try nameform --help"));
    return kUsage;
  }
  return FParser.isSet(FExport) ? Export(FParser.value(FExport)) : Import(FParser.value(FImport));
}

bool TCommandLine::OpenTable(TTableEngine& Engine, const QString& Path) const {
  const TTableError Error =
      Engine.Open(QFile::encodeName(Path).toStdString(), [] { return NameFormShape(); });
  if (Error == TTableError::None) return true;
  Say(QStringLiteral("%1: the table could not be opened: %2")
          .arg(Shown(Path), QString::fromUtf8(TableErrorReason(Error))));
  return false;
}

int TCommandLine::Export(const QString& CsvPath) {
  const QString Table = TablePath();
  // Reading makes no table: a mistyped path is an error, not an empty export.
  if (!QFileInfo(Table).isFile()) {
    Say(QStringLiteral("%1: no such table; nothing was written").arg(Shown(Table)));
    return kFailed;
  }
  TTableEngine Engine(TEngineOptions{});
  TNameLayout Layout;
  if (!OpenTable(Engine, Table)) return kFailed;
  if (!NameLayoutOf(Engine.Codec(), Layout)) {
    Say(QStringLiteral("%1: the records have no ID, LastName and FirstName").arg(Shown(Table)));
    return kFailed;
  }
  TSignalStop Stop;
  const TCsvExportResult Result = ExportCsv(*Engine.File(), std::nullopt, PosixOutputFiles(),
                                            QFile::encodeName(CsvPath).toStdString(), &Stop, Layout,
                                            ',', QFile::encodeName(Table).toStdString());
  switch (Result.Status) {
    case TCsvExportStatus::Done:
      return kDone;
    case TCsvExportStatus::Cancelled:
      return Stopped(Stop, QStringLiteral("no file was written"));
    case TCsvExportStatus::CreateFailed:
      Say(QStringLiteral("%1: no file could be created in that folder").arg(Shown(CsvPath)));
      break;
    case TCsvExportStatus::TargetIsTable:
      Say(QStringLiteral("%1: that file is the table itself; nothing was written")
              .arg(Shown(CsvPath)));
      break;
    case TCsvExportStatus::NotAFile:
      Say(QStringLiteral("%1: not a file (a folder, a pipe or a device); nothing was written")
              .arg(Shown(CsvPath)));
      break;
    case TCsvExportStatus::DanglingLink:
      Say(QStringLiteral("%1: a link to a file that does not exist; nothing was written")
              .arg(Shown(CsvPath)));
      break;
    case TCsvExportStatus::ReadFailed:
      Say(QStringLiteral("%1: the table could not be read; nothing was written").arg(Shown(Table)));
      break;
    case TCsvExportStatus::WriteFailed:
      Say(QStringLiteral("%1: the file could not be written (the disk may be full); it is as it "
                         "was")
              .arg(Shown(CsvPath)));
      break;
  }
  return kFailed;
}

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

int TCommandLine::Import(const QString& CsvPath) {
  QString Wrong;
  const TCsvImportOptions Options = ImportOptions(Wrong);
  // The file is read by path, as the window reads it: only a regular file,
  // never blocking on a FIFO, refused when it changes while read.
  const std::string Csv = QFile::encodeName(CsvPath).toStdString();
  TSignalStop Stop;
  // A missing table is made, as the window makes it at its first start, so
  // that a backup can be read back on a new machine; but only for a file
  // that passes, so that a refused one leaves no empty table behind.
  const QString Table = TablePath();
  if (!QFileInfo::exists(Table)) {
    const TCsvImportResult Read = ReadCsvFile(Csv, Options, 0, &Stop);
    if (Read.Problem == TCsvProblem::Cancelled)
      return Stopped(Stop, QStringLiteral("nothing was written"));
    if (!Read.Ok()) return Refused(CsvPath, Read);
  }
  TTableEngine Engine(TEngineOptions{});
  if (!OpenTable(Engine, Table)) return kFailed;
  const TCsvTableImport Import = ImportCsvFile(Engine, Csv, Options, &Stop);
  if (Import.Cancelled) return Stopped(Stop, QStringLiteral("nothing was written"));
  if (Import.NotNames) {
    Say(QStringLiteral("%1: the records have no ID, LastName and FirstName").arg(Shown(Table)));
    return kFailed;
  }
  if (!Import.Read.Ok()) return Refused(CsvPath, Import.Read);
  if (!Import.Ok()) {
    Say(QStringLiteral("%1: the records of %2 could not be appended: %3; the table is as it was")
            .arg(Shown(Table), Shown(CsvPath), QString::fromUtf8(TableErrorReason(Import.Error))));
    return kFailed;
  }
  if (Import.Read.ReadAsCp1252)
    Say(QStringLiteral("%1 is not UTF-8 and was read as Windows-1252").arg(Shown(CsvPath)));
  if (Import.Read.SkippedRows > 0)
    Say(QStringLiteral("%1: %2 rows with problems were left out")
            .arg(Shown(CsvPath))
            .arg(Import.Read.SkippedRows));
  if (Import.Read.ChangedNames > 0)
    Say(QStringLiteral("%1: %2 names were stored with the nearest letters the table has")
            .arg(Shown(CsvPath))
            .arg(Import.Read.ChangedNames));
  return kDone;
}

int RunCommandLine(int Argc, char** Argv) {
  // The usage line names the command as it is typed, not the path of the
  // copy the launcher runs.
  std::vector<char*> Arguments(Argv, Argv + Argc);
  char Name[] = "nameform";
  Arguments[0] = Name;
  QCoreApplication Application(Argc, Arguments.data());
  QCoreApplication::setApplicationName(QStringLiteral("nameform"));
  QCoreApplication::setApplicationVersion(QStringLiteral(NAMEFORM_VERSION));
  return TCommandLine(QCoreApplication::arguments()).Run();
}
