// Start-up: the signals that ask the program to end are blocked before any
// thread exists (they are read as events later), then either the command
// line, with no display (see uCommandLine), or the application, the main
// window with the name form in it, and the event loop (see uStartUp).
#include <QApplication>
#include <QIcon>
#include <filesystem>
#include <string>

#include "app/uPlurals.h"
#include "app/uStartUp.h"
#include "commands/uCommandLine.h"
#include "widgets/TSignalWatcher.h"

int main(int argc, char** argv) {
  TSignalWatcher::BlockEndSignals();
  // Decided before any GUI application exists, which would need a display.
  std::string Table;
  if (TCommandLine::Asked(argc, argv, Table)) return RunCommandLine(argc, argv);
  QApplication Application(argc, argv);
  InstallEnglishPlurals(Application);
  // Every window, the name form's title bar included, shows the program's own
  // icon; the desktop file name lets a Wayland shell match the window to it.
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/" NAMEFORM_APP_ID ".svg")));
  QGuiApplication::setDesktopFileName(QStringLiteral(NAMEFORM_APP_ID));
  // `--table PATH` alone: the window on that table, named as a whole path
  // since the program's own table is looked for beside the executable.
  if (!Table.empty()) Table = std::filesystem::absolute(Table).string();
  return RunProgram(Application, {}, {}, Table);
}
