/*
 * The path is read from the system at each call unless an override is set.
 */
#include "os/ExePath.h"

#include <unistd.h>

#include <optional>

namespace {
std::optional<std::string> GOverride;
}

std::string ExePath() {
  if (GOverride) return *GOverride;
  std::string Path(4096, '\0');
  const ssize_t Len = ::readlink("/proc/self/exe", Path.data(), Path.size());
  // A full buffer may hold a cut path, so it counts as failure.
  if (Len <= 0 || static_cast<size_t>(Len) >= Path.size()) return {};
  Path.resize(static_cast<size_t>(Len));
  return Path;
}

void SetExePathForTesting(const std::string& Path) {
  GOverride = Path;
}
