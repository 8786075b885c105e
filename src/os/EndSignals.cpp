/*
 * The mask and the query cover the same three signals, which stay pending once blocked.
 */
#include "os/EndSignals.h"

#include <pthread.h>

#include <initializer_list>

sigset_t EndSignalSet() {
  sigset_t Set;
  sigemptyset(&Set);
  sigaddset(&Set, SIGTERM);
  sigaddset(&Set, SIGHUP);
  sigaddset(&Set, SIGINT);
  return Set;
}

void BlockEndSignals() {
  const sigset_t Set = EndSignalSet();
  pthread_sigmask(SIG_BLOCK, &Set, nullptr);
}

int PendingEndSignal() {
  sigset_t Pending;
  if (sigpending(&Pending) != 0) return 0;
  // With several waiting, SIGTERM is named first; asking takes none of them off.
  for (const int Signal : {SIGTERM, SIGHUP, SIGINT})
    if (sigismember(&Pending, Signal) == 1) return Signal;
  return 0;
}
