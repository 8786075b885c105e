// The signals that ask a program to end: SIGTERM (logout, shutdown, kill),
// SIGHUP (its terminal went) and SIGINT (Ctrl+C). The program blocks them
// before any thread starts, so that no code of ours runs inside a handler:
// the window reads them as events, work without a window asks whether one is
// waiting and stops cleanly.
#pragma once

#include <signal.h>

// The three signals.
sigset_t EndSignalSet();

// Blocks the three in the calling thread; threads started afterwards inherit
// the mask.
void BlockEndSignals();

// One of the three that was sent and waits, blocked, to be taken; 0 when none
// is. Cheap enough to ask every few thousand records.
int PendingEndSignal();
