// The process's resident memory as the kernel counts it (/proc/self/status),
// for the benchmark's peak-memory figure. Linux only; a reading that cannot
// be taken is -1.
#pragma once

#include <cstdint>

// Bytes resident now (VmRSS).
int64_t ResidentBytes();
// The most bytes resident since the last RestartPeak (VmHWM).
int64_t PeakResidentBytes();
// Starts the peak over from the bytes resident now.
void RestartPeak();
