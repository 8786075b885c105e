// The signals that ask a program to end (SIGTERM at logout or shutdown, SIGHUP
// when its terminal goes, SIGINT for Ctrl+C) as a Qt signal on the GUI thread,
// so that the program can end the way closing its window does. The signals are
// read from a signalfd through a socket notifier: no code of ours runs inside
// a signal handler.
#pragma once

#include <QObject>

class QSocketNotifier;

class TSignalWatcher : public QObject {
  Q_OBJECT

 public:
  // Blocks the three signals in the calling thread, so that they wait for the
  // watcher instead of ending the process. Call it first thing in main: only
  // threads started afterwards inherit the mask, and a thread that did not
  // would still die of them.
  static void BlockEndSignals();

  // Watches the three signals; they must have been blocked first. A watcher
  // that could not be set up (no signalfd) leaves them blocked and never
  // reports.
  explicit TSignalWatcher(QObject* Parent = nullptr);
  ~TSignalWatcher() override;

 signals:
  void EndRequested(int Signal);

 private:
  void ReadSignals();

  int FFd = -1;
  QSocketNotifier* FNotifier = nullptr;
};
