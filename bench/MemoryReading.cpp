/*
 * Scans the kernel's status text afresh for each reading.
 */
#include "MemoryReading.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

// A "Field: N kB" line of /proc/self/status, in bytes.
int64_t StatusBytes(const char* Field) {
  std::ifstream Status("/proc/self/status");
  std::string Line;
  const size_t Length = std::strlen(Field);
  // From "VmRSS: 20 kB" atoll takes 20 and stops, giving 20480.
  while (std::getline(Status, Line))
    if (Line.compare(0, Length, Field) == 0) return std::atoll(Line.c_str() + Length + 1) * 1024;
  return -1;
}

}  // namespace

int64_t ResidentBytes() {
  return StatusBytes("VmRSS:");
}

int64_t PeakResidentBytes() {
  return StatusBytes("VmHWM:");
}

void RestartPeak() {
  // The temporary stream closes with this statement, so the 5 is written before returning.
  std::ofstream("/proc/self/clear_refs") << "5";
}
