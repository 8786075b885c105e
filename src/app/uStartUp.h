// Start-up and the ways the program ends. Every way saves the name form's
// pending edit first: closing the main window, a signal asking the program to
// end (SIGTERM, SIGHUP, SIGINT), the desktop session's request to save before
// logout, and, as far as it can be done, a lost display connection. An edit
// that must be given up unasked goes into a recovery file.
#pragma once

#include <functional>
#include <string>

#include "engine/TableEngine.h"

class QApplication;

// Makes the main window and the name form in it, runs the event loop and
// takes both down again. Started, when given, runs once the windows are up;
// the name form's table works with Options (the POSIX files by default).
// Recovery files left by an earlier run are named in a notice that does not
// hold start-up up. Gives the exit status: the event loop's, or 1 when the
// program ends with an edit that could not be saved, whose fields then go
// into a recovery file that stderr names (see uRecovery). Call
// TSignalWatcher::BlockEndSignals before the application is made.
// Table, when given, is the whole path of the table the name form opens in
// place of its own MyInfo.dat.
int RunProgram(QApplication& Application, const std::function<void()>& Started = {},
               const TEngineOptions& Options = {}, const std::string& Table = {});
