// The program run from a shell or a script, with no window and no display:
// `nameform --export FILE.csv` and `nameform --import FILE.csv`, or a vCard
// file (FILE.vcf; an import's file also told by its content; --format
// vcard|csv overrules both, and is how standard streams take vCard), on the
// program's own table or on the one `--table PATH` names (`--table PATH`
// alone opens the window on that table). `-` as the file is standard output
// for an export and standard input for an import. An import detects how its
// file is written as the window's preview does; --separator, --encoding,
// --last-name-column and --first-name-column overrule what is detected, and
// --skip-bad-rows and --replace-characters make the choices the preview's
// buttons make; --skip-existing leaves out the names the table holds. The
// work goes through the table engine alone, under the rules of the menu
// commands: the export only reads the table, and its file appears whole or
// not at all; the import appends all of a file or nothing, under the table's
// lock, beside copies of the program saving at the same time, and waits
// (--wait bounds it) while another copy's long work holds the lock. Ctrl+C,
// SIGTERM or SIGHUP stop the work the way Cancel does: nothing is written.
//
// Exit status: 0 done (stderr says how many records); 1 the work failed or
// the file was refused (stderr says which file, and for a refused CSV file
// its line, column and reason); 2 the arguments are wrong; 128 + the
// signal's number when one stopped it.
#pragma once

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "exchange/CsvImport.h"

class TSignalStop;
class TTableEngine;

class TCommandLine {
 public:
  enum TExit { kDone = 0, kFailed = 1, kUsage = 2 };

  // Whether the program's arguments ask for the command line rather than the
  // window: an option in the double-dash form, a single-dash one that is not
  // one of Qt's window options, or an argument that is no option. The
  // single-dash options Qt takes for a window (-session, with which a desktop
  // session restarts the program, -style, -platform, ...) leave the window
  // to start, and so does `--table PATH` alone: WindowTable then receives
  // PATH, the table the window is to open.
  static bool Asked(int Argc, char** Argv, std::string& WindowTable);

  // Arguments are the program's, its name first. A QCoreApplication must
  // exist (it names the program and its version); no display is needed.
  explicit TCommandLine(QStringList Arguments);
  // Does what the arguments ask and gives the exit status. Messages go to
  // stderr, --help and --version to stdout.
  int Run();

 private:
  // One option per member: a new option is a member, a line in AddOptions
  // and its use where the work is set up.
  void AddOptions();
  // What is wrong with the arguments, in a line; empty when nothing is.
  QString WrongArguments() const;
  QString TablePath() const;
  // How long to wait for another copy's work; none: as long as it takes.
  std::optional<std::chrono::seconds> Wait() const;
  // The table at Path, when it is one that can be opened: false, with stderr
  // told, for a folder, a pipe or a device.
  bool CheckTablePath(const QString& Path) const;
  int Export(const QString& CsvPath);
  int Import(const QString& CsvPath);
  // --format's word, when given: whether it names vCard.
  std::optional<bool> FormatIsVcard() const;
  // Whether Path's name ends in .vcf or .vcard, in any case.
  static bool NamedAsVcard(const QString& Path);
  // The import of a vCard file into Engine's table (open when Exists, else
  // made by OpenTable once the file passes), with the CSV import's steps,
  // messages and exit statuses.
  int ImportVcard(const QString& Path, TTableEngine& Engine, TSignalStop& Stop,
                  const std::function<bool()>& OpenTable, bool Exists);
  // The import's options from the arguments; a wrong value is said in Wrong.
  TCsvImportOptions ImportOptions(QString& Wrong) const;
  // The CSV file (or standard input) read with Options for a table holding
  // InTable records.
  TCsvImportResult ReadCsv(const QString& CsvPath, const TCsvImportOptions& Options,
                           int64_t InTable, TStepProgress* Stop) const;
  // The checks between the read and the append: columns the options named
  // that the file lacks (kUsage), a name column no header field was found
  // for (kFailed); kDone when the names may go in.
  int CheckColumns(const QString& CsvPath, const TCsvImportResult& Read) const;
  // Counts the names the table holds already, says so, and with
  // --skip-existing leaves them out of Import.Read; false on a stop.
  bool SkipOrCountExisting(TTableEngine& Engine, TCsvNames& Names, TStepProgress* Stop) const;

  QStringList FArguments;
  QCommandLineParser FParser;
  QCommandLineOption FExport;
  QCommandLineOption FImport;
  QCommandLineOption FTable;
  QCommandLineOption FFormat;
  QCommandLineOption FSeparator;
  QCommandLineOption FEncoding;
  QCommandLineOption FLastNameColumn;
  QCommandLineOption FFirstNameColumn;
  QCommandLineOption FSkipBadRows;
  QCommandLineOption FReplaceCharacters;
  QCommandLineOption FSkipExisting;
  QCommandLineOption FWait;
  QCommandLineOption FHelp;
  QCommandLineOption FVersion;
};

// Makes the application object (no GUI) and runs the command line of Argc
// and Argv. Call TSignalWatcher::BlockEndSignals (or BlockEndSignals) first.
int RunCommandLine(int Argc, char** Argv);
