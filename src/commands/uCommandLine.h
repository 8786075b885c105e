// The program run from a shell or a script, with no window and no display:
// `nameform --export FILE.csv` and `nameform --import FILE.csv`, on the
// program's own table or on the one `--table PATH` names. An import detects
// how its file is written as the window's preview does; --separator,
// --encoding, --last-name-column and --first-name-column overrule what is
// detected, and --skip-bad-rows and --replace-characters make the choices
// the preview's buttons make. The work goes
// through the table engine alone, under the rules of the menu commands: the
// export's file appears whole or not at all, the import appends all of a file
// or nothing, under the table's lock, beside copies of the program saving at
// the same time. Ctrl+C, SIGTERM or SIGHUP stop the work the way Cancel
// does: nothing is written.
//
// Exit status: 0 done; 1 the work failed or the file was refused (stderr
// says which file, and for a refused CSV file its line, column and reason);
// 2 the arguments are wrong; 128 + the signal's number when one stopped it.
#pragma once

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QString>
#include <QStringList>

#include "exchange/CsvImport.h"

class TTableEngine;

class TCommandLine {
 public:
  enum TExit { kDone = 0, kFailed = 1, kUsage = 2 };

  // Whether the program's arguments ask for the command line rather than the
  // window: an option of ours in the double-dash form (or -h, -v) or an
  // argument that is no option. The single-dash options Qt takes for a
  // window (-session, with which a desktop session restarts the program,
  // -style, -platform, ...) leave the window to start.
  static bool Asked(int Argc, char** Argv);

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
  QString TablePath() const;
  // Opens the table at Path; false, with stderr told, when it cannot.
  bool OpenTable(TTableEngine& Engine, const QString& Path) const;
  int Export(const QString& CsvPath);
  int Import(const QString& CsvPath);
  // The import's options from the arguments; a wrong value is said in Wrong.
  TCsvImportOptions ImportOptions(QString& Wrong) const;

  QStringList FArguments;
  QCommandLineParser FParser;
  QCommandLineOption FExport;
  QCommandLineOption FImport;
  QCommandLineOption FTable;
  QCommandLineOption FSeparator;
  QCommandLineOption FEncoding;
  QCommandLineOption FLastNameColumn;
  QCommandLineOption FFirstNameColumn;
  QCommandLineOption FSkipBadRows;
  QCommandLineOption FReplaceCharacters;
  QCommandLineOption FHelp;
  QCommandLineOption FVersion;
};

// Makes the application object (no GUI) and runs the command line of Argc
// and Argv. Call TSignalWatcher::BlockEndSignals (or BlockEndSignals) first.
int RunCommandLine(int Argc, char** Argv);
