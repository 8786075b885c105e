// The POSIX file system with a stopwatch on the flushes to the disk: the
// benchmark installs it so that a save's time can be split into the flush and
// the rest. Every other call passes straight through, unchanged and untimed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "os/TTableFile.h"
#include "support/TForwardingFile.h"

// The flushes counted since the last Reset, over every file opened through
// the file system.
struct TSyncTally {
  double Seconds = 0;
  int64_t Calls = 0;
};

class TTimedFileSystem final : public TWrappingFileSystem {
 public:
  const TSyncTally& Syncs() const { return FSyncs; }
  void ResetSyncs() { FSyncs = TSyncTally{}; }

 private:
  std::unique_ptr<TTableFile> Wrap(std::unique_ptr<TTableFile> File,
                                   const std::string& Path) override;
  TSyncTally FSyncs;
};
