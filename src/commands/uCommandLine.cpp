/*
 * Decides from the raw arguments whether to work without a window, then parses, checks and carries
 * out that work. Asked reads argv itself, with neither the parser nor an application object.
 * RunCommandLine makes the application object and a TCommandLine, whose Run has to parse first,
 * because the other methods take their values from FParser. Run then answers help and version,
 * lets WrongArguments and CheckTablePath turn bad input down, and only after that hands over to
 * Export or Import, whose result becomes the exit status.
 */
#include "commands/uCommandLine.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "commands/uCommandLineParts.h"
#include "form/uStrUtils.h"
#include "os/ExePath.h"
#include "os/StandardStreams.h"

namespace {

// Qt's own single-dash options for a window, and whether each takes a value
// in the next argument.
struct TWindowOption {
  const char* Name;
  bool TakesValue;
};
// Asked takes a single-dash option missing from this table as a call for the command line, so no
// window opens. A wrong flag does harm too: true on an option without a value would make Asked
// skip the argument after it, even an --export.
constexpr TWindowOption kWindowOptions[] = {
    {"-session", true},
    {"-style", true},
    {"-stylesheet", true},
    {"-platform", true},
    {"-platformpluginpath", true},
    {"-platformtheme", true},
    {"-plugin", true},
    {"-qwindowgeometry", true},
    {"-qwindowtitle", true},
    {"-qwindowicon", true},
    {"-display", true},
    {"-geometry", true},
    {"-name", true},
    {"-title", true},
    {"-reverse", false},
    {"-widgetcount", false},
    {"-nograb", false},
    {"-dograb", false},
    {"-sync", false},
    {"-qmljsdebugger", false},
};

// Whether Argument is one of Qt's window options (also as -name=value);
// TakesValue says whether the next argument is its value.
bool IsWindowOption(const QByteArray& Argument, bool& TakesValue) {
  for (const TWindowOption& Option : kWindowOptions) {
    if (Argument == Option.Name) {
      TakesValue = Option.TakesValue;
      return true;
    }
    // The equals sign belongs to the prefix, so that -stylesheet=x is not taken for -style. The
    // value sits in this same argument, so the next one is judged on its own.
    if (Argument.startsWith(QByteArray(Option.Name) + '=')) {
      TakesValue = false;
      return true;
    }
  }
  return false;
}

// The numbers repeat those of TExit, so a change there needs one here.
QString ExitStatusText() {
  return QStringLiteral(
      "\nExit status:\n"
      "  0        done; stderr says how many records were written\n"
      "  1        the work failed or the file was refused; nothing was written\n"
      "  2        wrong arguments\n"
      "  128 + n  stopped by signal n (Ctrl+C, SIGTERM, SIGHUP); nothing was written\n");
}

}  // namespace

// One pass that returns true at the first argument that is neither a window option nor a --table
// with a value. With -style fusion --table a.dat it skips two arguments, takes two and returns
// false with a.dat in WindowTable; a further --export b.csv makes it true, and WindowTable is
// emptied again.
bool TCommandLine::Asked(int Argc, char** Argv, std::string& WindowTable) {
  WindowTable.clear();
  int Tables = 0;
  for (int i = 1; i < Argc; ++i) {
    const QByteArray Argument(Argv[i]);
    bool TakesValue = false;
    if (IsWindowOption(Argument, TakesValue)) {
      // The value is skipped unread, since it could look like an option or a stray argument. When
      // the option comes last, i passes Argc and the loop ends.
      i += TakesValue ? 1 : 0;
      continue;
    }
    // A --table with no value after it, or an empty one, falls through to the end of the loop and
    // asks for the command line.
    if (Argument == "--table" && i + 1 < Argc && Argv[i + 1][0] != '\0') {
      WindowTable = Argv[++i];
      ++Tables;
      continue;
    }
    // Eight is the length of --table= itself, so the form with nothing after the sign falls
    // through as well.
    if (Argument.startsWith("--table=") && Argument.size() > 8) {
      WindowTable = Argument.mid(8).toStdString();
      ++Tables;
      continue;
    }
    WindowTable.clear();
    return true;
  }
  // Two tables leave no single one for the window to open. The command line then runs and refuses
  // the arguments, as neither --export nor --import is among them.
  if (Tables > 1) {
    WindowTable.clear();
    return true;
  }
  return false;
}

// FHelp and FVersion are made by calls on FParser, so FParser must stay declared before them in
// the class.
TCommandLine::TCommandLine(QStringList Arguments)
    : FArguments(std::move(Arguments)),
      FExport(QStringLiteral("export"),
              QStringLiteral("Write the table's records to <file>, a CSV file (UTF-8, "
                             "header ID,LastName,FirstName), or a vCard file (one card a record) "
                             "when its name ends in .vcf or .vcard; - writes to standard output. "
                             "The file appears whole or not at all. The table is only read."),
              QStringLiteral("file")),
      FImport(QStringLiteral("import"),
              QStringLiteral("Append the names of <file>, a CSV file or a vCard file (told by "
                             "a name ending in .vcf or .vcard, or by its content; - reads "
                             "standard input), to the table as new records: all of them, or none "
                             "when the file is refused."),
              QStringLiteral("file")),
      FTable(QStringLiteral("table"),
             QStringLiteral("The table to work on (default: MyInfo.dat beside the program, "
                            "the table the window shows). Given alone, the window opens on it."),
             QStringLiteral("path")),
      FFormat(QStringLiteral("format"),
              QStringLiteral("The file's format, csv or vcard, whatever its name or content "
                             "say (needed for a vCard file on standard input or output)."),
              QStringLiteral("name")),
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
      FSkipExisting(QStringLiteral("skip-existing"),
                    QStringLiteral("With --import: leave out the names (LastName and FirstName "
                                   "alike) the table already holds, as after importing the same "
                                   "file again.")),
      FWait(QStringLiteral("wait"),
            QStringLiteral("Wait at most <seconds> while another copy of the program works on "
                           "the table (an import, a delete) before giving up (default: until "
                           "it is done)."),
            QStringLiteral("seconds")),
      FHelp(FParser.addHelpOption()),
      FVersion(FParser.addVersionOption()) {
  AddOptions();
}

void TCommandLine::AddOptions() {
  FParser.setApplicationDescription(
      QStringLiteral("Keeps a table of names. Without options it opens its window; with "
                     "--export or --import it works without one, for scripts and backups."));
  // An option left out of this list is unknown to the parser, and parsing fails when it is given.
  FParser.addOptions({FExport, FImport, FTable, FFormat, FSeparator, FEncoding, FLastNameColumn,
                      FFirstNameColumn, FSkipBadRows, FReplaceCharacters, FSkipExisting, FWait});
}

QString TCommandLine::TablePath() const {
  if (FParser.isSet(FTable)) return FParser.value(FTable);
  return QFile::decodeName(QByteArray::fromStdString(PathPart(ExePath()) + kOwnTable));
}

std::optional<std::chrono::seconds> TCommandLine::Wait() const {
  if (!FParser.isSet(FWait)) return std::nullopt;
  // toInt gives 0 for text that is no number; WrongArguments has refused such text, and negative
  // numbers, before the work asks for this.
  return std::chrono::seconds(FParser.value(FWait).toInt());
}

QString TCommandLine::WrongArguments() const {
  if (!FParser.positionalArguments().isEmpty())
    return QStringLiteral("unexpected argument: %1").arg(FParser.positionalArguments().first());
  // Equal means both or neither. Past this check exactly one is set, which Run relies on when it
  // takes a missing --export to mean an import.
  if (FParser.isSet(FExport) == FParser.isSet(FImport))
    return QStringLiteral("give either --export FILE or --import FILE");
  // The switches that take no value are not listed, so --skip-bad-rows given twice passes.
  for (const QCommandLineOption* Option :
       {&FExport, &FImport, &FTable, &FFormat, &FSeparator, &FEncoding, &FLastNameColumn,
        &FFirstNameColumn, &FWait}) {
    if (FParser.values(*Option).size() > 1) return QStringLiteral("each option may be given once");
    if (FParser.isSet(*Option) && FParser.value(*Option).isEmpty())
      return QStringLiteral("--%1 needs a value%2")
          .arg(Option->names().first(),
               Option == &FExport || Option == &FImport
                   ? QStringLiteral(" (a file's name, or - for standard %1)")
                         .arg(Option == &FExport ? QStringLiteral("output")
                                                 : QStringLiteral("input"))
                   : QString());
  }
  // --table, --format and --wait are not among these, because an export uses them too.
  if (FParser.isSet(FExport) &&
      (FParser.isSet(FSeparator) || FParser.isSet(FEncoding) || FParser.isSet(FLastNameColumn) ||
       FParser.isSet(FFirstNameColumn) || FParser.isSet(FSkipBadRows) ||
       FParser.isSet(FReplaceCharacters) || FParser.isSet(FSkipExisting)))
    return QStringLiteral("the reading options go with --import only");
  if (FParser.isSet(FFormat) &&
      FParser.value(FFormat).compare(QStringLiteral("csv"), Qt::CaseInsensitive) != 0 &&
      FParser.value(FFormat).compare(QStringLiteral("vcard"), Qt::CaseInsensitive) != 0)
    return QStringLiteral("--format takes csv or vcard, not %1").arg(FParser.value(FFormat));
  if (FParser.isSet(FWait)) {
    bool Number = false;
    const int Seconds = FParser.value(FWait).toInt(&Number);
    // 0 passes and means no waiting time at all; 1.5, or a number too large for an int, fails the
    // conversion and is refused.
    if (!Number || Seconds < 0)
      return QStringLiteral("--wait takes a number of seconds, not %1").arg(FParser.value(FWait));
  }
  QString Wrong;
  // Called for its message alone: the options it returns are dropped here, and Import builds them
  // again. Each fault overwrites Wrong, so of several wrong values the last one checked is told.
  ImportOptions(Wrong);
  return Wrong;
}

int TCommandLine::Run() {
  if (!FParser.parse(FArguments)) {
    Say(FParser.errorText());
    Say(QStringLiteral("try nameform --help"));
    return kUsage;
  }
  // Help and version are answered before the checks, since --help alone would fail the demand for
  // --export or --import.
  if (FParser.isSet(FHelp)) {
    std::fputs(qPrintable(FParser.helpText() + ExitStatusText()), stdout);
    return kDone;
  }
  if (FParser.isSet(FVersion)) {
    std::printf("%s %s\n", qPrintable(QCoreApplication::applicationName()),
                qPrintable(QCoreApplication::applicationVersion()));
    return kDone;
  }
  if (const QString Wrong = WrongArguments(); !Wrong.isEmpty()) {
    Say(Wrong);
    Say(QStringLiteral("try nameform --help"));
    return kUsage;
  }
  if (!CheckTablePath(TablePath())) return kFailed;
  return FParser.isSet(FExport) ? Export(FParser.value(FExport)) : Import(FParser.value(FImport));
}

std::optional<bool> TCommandLine::FormatIsVcard() const {
  if (!FParser.isSet(FFormat)) return std::nullopt;
  // WrongArguments has let only csv and vcard through, in any case, so false means csv here.
  // Without --format the result is empty, and the callers go by the file instead.
  return FParser.value(FFormat).compare(QStringLiteral("vcard"), Qt::CaseInsensitive) == 0;
}

bool TCommandLine::NamedAsVcard(const QString& Path) {
  // The suffix is what follows the last dot: names.vcf counts as a vCard file, names.vcf.csv does
  // not.
  const QString Suffix = QFileInfo(Path).suffix();
  return Suffix.compare(QStringLiteral("vcf"), Qt::CaseInsensitive) == 0 ||
         Suffix.compare(QStringLiteral("vcard"), Qt::CaseInsensitive) == 0;
}

bool TCommandLine::CheckTablePath(const QString& Path) const {
  const std::string Kind = SpecialFileKind(QFile::encodeName(Path).toStdString());
  if (Kind.empty()) return true;
  Say(QStringLiteral("%1: is %2, not a table; nothing was written")
          .arg(Shown(Path), QString::fromStdString(Kind)));
  return false;
}

int RunCommandLine(int Argc, char** Argv) {
  // The usage line names the command as it is typed, not the path of the
  // copy the launcher runs.
  std::vector<char*> Arguments(Argv, Argv + Argc);
  char Name[] = "nameform";
  // Argc must be at least 1, or there is no element to set. QCoreApplication goes on using Argc,
  // the array and the name it points to, so all of them have to outlive Application.
  Arguments[0] = Name;
  QCoreApplication Application(Argc, Arguments.data());
  // Name and version are set before Run, which prints them for --version.
  QCoreApplication::setApplicationName(QStringLiteral("nameform"));
  QCoreApplication::setApplicationVersion(QStringLiteral(NAMEFORM_VERSION));
  return TCommandLine(QCoreApplication::arguments()).Run();
}
