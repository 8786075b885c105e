/*
 * Runs the program without its window: it writes the table to a CSV file or appends a CSV file's
 * names to the table, and answers with an exit status. RunCommandLine sets up the application
 * object and hands the arguments to TCommandLine::Run, which checks them and calls Export or
 * Import. Both open the table through OpenTable and give the long work a TSignalStop, which it
 * polls for an end signal. Messages go to stderr, while help and version go to stdout.
 */
#include "uCommandLine.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <cstdio>
#include <vector>

#include "engine/CsvExport.h"
#include "engine/CsvTableImport.h"
#include "engine/TableEngine.h"
#include "os/EndSignals.h"
#include "os/ExePath.h"
#include "uStrUtils.h"

namespace {

// The name form's table beside the executable, and the shape of its records,
// as the window's form answers for them (TForm1).
constexpr const char* kOwnTable = "MyInfo.dat";

// The record length comes from the default TNameLayout and is not summed from the fields, so a
// field changed here needs that layout changed with it.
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
  // The first signal seen is kept and no other is asked for, so once Step has answered false it
  // goes on doing so, and Signal still names the one that ended the work.
  bool Step(int64_t, int64_t) override {
    if (!FSignal) FSignal = PendingEndSignal();
    return FSignal == 0;
  }
  int Signal() const { return FSignal; }

 private:
  int FSignal = 0;
};

// The status follows the shell's custom of 128 plus the signal number: SIGINT (2) gives 130,
// SIGTERM (15) gives 143.
int Stopped(const TSignalStop& Stop, const QString& Done) {
  Say(QStringLiteral("stopped by signal %1; %2").arg(Stop.Signal()).arg(Done));
  return 128 + Stop.Signal();
}

// A CSV file the import refuses: where its fault is, and why.
int Refused(const QString& CsvPath, const TCsvImportResult& Read) {
  // A problem with no column, Column being 0, is placed by its line alone.
  const QString Place = Read.Column > 0
                            ? QStringLiteral("line %1, column %2").arg(Read.Line).arg(Read.Column)
                            : QStringLiteral("line %1").arg(Read.Line);
  Say(QStringLiteral("%1: %2: %3; nothing was written")
          .arg(Shown(CsvPath), Place, QString::fromUtf8(CsvProblemText(Read.Problem))));
  return TCommandLine::kFailed;
}

}  // namespace

// Works on the raw arguments, so it can be asked before any application object exists. A bare word
// counts, and so does an empty argument; another single-dash argument, such as -x, does not count
// by itself.
bool TCommandLine::Asked(int Argc, char** Argv) {
  for (int i = 1; i < Argc; ++i) {
    const QByteArray Argument(Argv[i]);
    if (Argument.startsWith("--") || !Argument.startsWith('-') || Argument == "-h" ||
        Argument == "-?" || Argument == "-v")
      return true;
  }
  return false;
}

// FHelp and FVersion are made by calls on FParser. Members are initialised in the order the class
// declares them, so FParser has to be declared before these two.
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
      FHelp(FParser.addHelpOption()),
      FVersion(FParser.addVersionOption()) {
  AddOptions();
}

void TCommandLine::AddOptions() {
  FParser.setApplicationDescription(
      QStringLiteral("Keeps a table of names. Without options it opens its window; with "
                     "--export or --import it works without one, for scripts and backups."));
  FParser.addOptions({FExport, FImport, FTable});
}

QString TCommandLine::TablePath() const {
  if (FParser.isSet(FTable)) return FParser.value(FTable);
  // The name is joined on without a separator, so PathPart has to leave the closing slash in
  // place. The path is decoded to a QString here, and OpenTable encodes it back to the file
  // system's bytes.
  return QFile::decodeName(QByteArray::fromStdString(PathPart(ExePath()) + kOwnTable));
}

int TCommandLine::Run() {
  // parse, unlike QCommandLineParser's process, does not end the program on an error, so the
  // message goes through Say and the status goes back to the caller. An unknown option fails here
  // even beside --help.
  if (!FParser.parse(FArguments)) {
    Say(FParser.errorText());
    Say(QStringLiteral("try nameform --help"));
    return kUsage;
  }
  // Help and version are answered before the combination of options is checked, so --help together
  // with both --export and --import still prints the help.
  if (FParser.isSet(FHelp)) {
    std::fputs(qPrintable(FParser.helpText()), stdout);
    return kDone;
  }
  if (FParser.isSet(FVersion)) {
    std::printf("%s %s\n", qPrintable(QCoreApplication::applicationName()),
                qPrintable(QCoreApplication::applicationVersion()));
    return kDone;
  }
  // The first fault found is the one told. Equal isSet answers mean that neither or both of export
  // and import were given; past these checks exactly one is set, so the last line can choose by
  // FExport alone.
  QString Wrong;
  if (!FParser.positionalArguments().isEmpty())
    Wrong = QStringLiteral("unexpected argument: %1").arg(FParser.positionalArguments().first());
  else if (FParser.isSet(FExport) == FParser.isSet(FImport))
    Wrong = QStringLiteral("give either --export FILE or --import FILE");
  else if (FParser.values(FExport).size() > 1 || FParser.values(FImport).size() > 1 ||
           FParser.values(FTable).size() > 1)
    Wrong = QStringLiteral("each option may be given once");
  if (!Wrong.isEmpty()) {
    Say(Wrong);
    Say(QStringLiteral("try nameform --help"));
    return kUsage;
  }
  return FParser.isSet(FExport) ? Export(FParser.value(FExport)) : Import(FParser.value(FImport));
}

// Tells the user the reason itself, so a caller that gets false has only to return kFailed.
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
  // The path given with --table may lead to a table of another shape, so the layout is read from
  // the codec of the table just opened, and ExportCsv gets that one.
  if (!NameLayoutOf(Engine.Codec(), Layout)) {
    Say(QStringLiteral("%1: the records have no ID, LastName and FirstName").arg(Shown(Table)));
    return kFailed;
  }
  TSignalStop Stop;
  // No list of slots is passed, so the rows follow the file's own order.
  const TCsvExportResult Result =
      ExportCsv(*Engine.File(), std::nullopt, PosixOutputFiles(),
                QFile::encodeName(CsvPath).toStdString(), &Stop, Layout);
  // Done and Cancelled return from inside the switch; the three failures say their reason and
  // break to the shared kFailed below.
  switch (Result.Status) {
    case TCsvExportStatus::Done:
      return kDone;
    case TCsvExportStatus::Cancelled:
      return Stopped(Stop, QStringLiteral("no file was written"));
    case TCsvExportStatus::CreateFailed:
      Say(QStringLiteral("%1: no file could be created in that folder").arg(Shown(CsvPath)));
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

int TCommandLine::Import(const QString& CsvPath) {
  QFile File(CsvPath);
  if (!File.open(QIODevice::ReadOnly)) {
    Say(QStringLiteral("%1: cannot be read: %2; nothing was written")
            .arg(Shown(CsvPath), File.errorString()));
    return kFailed;
  }
  const QByteArray Bytes = File.readAll();
  File.close();

  // Csv is only a view into Bytes, which must stay alive and unchanged until ImportCsvNames has
  // returned.
  const std::string_view Csv(Bytes.constData(), static_cast<size_t>(Bytes.size()));
  TSignalStop Stop;
  // A missing table is made, as the window makes it at its first start, so
  // that a backup can be read back on a new machine; but only for a file
  // that passes, so that a refused one leaves no empty table behind.
  const QString Table = TablePath();
  if (!QFileInfo::exists(Table)) {
    // For a missing table the CSV text is read twice: here only for its verdict, before OpenTable
    // creates anything, and again by ImportCsvNames.
    const TCsvImportResult Read = ReadCsvNames(Csv, 0, &Stop);
    if (Read.Problem == TCsvProblem::Cancelled)
      return Stopped(Stop, QStringLiteral("nothing was written"));
    if (!Read.Ok()) return Refused(CsvPath, Read);
  }
  TTableEngine Engine(TEngineOptions{});
  if (!OpenTable(Engine, Table)) return kFailed;
  const TCsvTableImport Import = ImportCsvNames(Engine, Csv, &Stop);
  // The order of these checks picks the message: a stop first, then a table of the wrong shape,
  // then a fault in the CSV text, and last a failure that Import.Error explains.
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
  // Only a note: the records are in the table by now, and the status is still kDone.
  if (Import.Read.ReadAsCp1252)
    Say(QStringLiteral("%1 is not UTF-8 and was read as Windows-1252").arg(Shown(CsvPath)));
  return kDone;
}

int RunCommandLine(int Argc, char** Argv) {
  // The usage line names the command as it is typed, not the path of the
  // copy the launcher runs.
  std::vector<char*> Arguments(Argv, Argv + Argc);
  char Name[] = "nameform";
  Arguments[0] = Name;
  // QCoreApplication keeps using Argc and the argument array after its constructor. Both, and
  // Name, therefore have to outlive it, which their declaration ahead of it ensures.
  QCoreApplication Application(Argc, Arguments.data());
  QCoreApplication::setApplicationName(QStringLiteral("nameform"));
  QCoreApplication::setApplicationVersion(QStringLiteral(NAMEFORM_VERSION));
  return TCommandLine(QCoreApplication::arguments()).Run();
}
