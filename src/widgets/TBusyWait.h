// A wait that may last (another program's lock on the table) without a frozen
// window: the wait runs on a thread of its own while the GUI thread keeps the
// windows painted under a busy cursor. What the wait touches must be safe to
// use from another thread while the GUI thread leaves it alone.
#pragma once

#include <functional>

// Runs Wait and gives its answer. On the GUI thread of a QApplication, a wait
// that has not ended after a moment shows Qt::BusyCursor and lets the windows
// repaint until it ends; user input and socket notifiers (the end-signal
// watcher) wait until afterwards, so the caller is not entered again by them.
// Elsewhere (another thread, no QApplication) Wait simply runs.
bool WaitShowingBusy(const std::function<bool()>& Wait);
