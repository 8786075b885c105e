#include "widgets/TSignalWatcher.h"

#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cerrno>

#include "os/EndSignals.h"

void TSignalWatcher::BlockEndSignals() {
  ::BlockEndSignals();
}

TSignalWatcher::TSignalWatcher(QObject* Parent) : QObject(Parent) {
  const sigset_t Set = EndSignalSet();
  FFd = ::signalfd(-1, &Set, SFD_NONBLOCK | SFD_CLOEXEC);
  if (FFd < 0) return;
  FNotifier = new QSocketNotifier(FFd, QSocketNotifier::Read, this);
  connect(FNotifier, &QSocketNotifier::activated, this, &TSignalWatcher::ReadSignals);
}

TSignalWatcher::~TSignalWatcher() {
  delete FNotifier;
  if (FFd >= 0) ::close(FFd);
}

// Signals that arrive together count as one request: a terminal that closes
// may send more than one, and a second request means "end even without the
// save" to the program.
void TSignalWatcher::ReadSignals() {
  signalfd_siginfo Info;
  int Last = 0;
  for (;;) {
    const ssize_t Got = ::read(FFd, &Info, sizeof Info);
    if (Got == static_cast<ssize_t>(sizeof Info)) {
      Last = static_cast<int>(Info.ssi_signo);
      continue;
    }
    if (Got < 0 && errno == EINTR) continue;
    break;  // none left (EAGAIN), or nothing more to be had
  }
  if (Last != 0) emit EndRequested(Last);
}
