// The POSIX file system with a stopwatch on the flushes to the disk: the
// benchmark installs it so that a save's time can be split into the flush and
// the rest. Every other call passes straight through, unchanged and untimed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/TTableFile.h"

// The flushes counted since the last Reset, over every file opened through
// the file system.
struct TSyncTally {
  double Seconds = 0;
  int64_t Calls = 0;
};

class TTimedFileSystem final : public TFileSystem {
 public:
  std::unique_ptr<TTableFile> OpenOrCreate(const std::string& Path) override;
  bool Rename(const std::string& From, const std::string& To) override {
    return PosixFileSystem().Rename(From, To);
  }
  void SyncFolder(const std::string& Path) override { PosixFileSystem().SyncFolder(Path); }
  void Remove(const std::string& Path) override { PosixFileSystem().Remove(Path); }

  const TSyncTally& Syncs() const { return FSyncs; }
  void ResetSyncs() { FSyncs = TSyncTally{}; }

 private:
  TSyncTally FSyncs;
};
