/*
 * Wraps each file handed to it in an object that adds the time and number of its flushes, failed
 * ones included, to one shared tally.
 */
#include "TimedFileSystem.h"

#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;

class TTimedFile final : public TForwardingFile {
 public:
  TTimedFile(std::unique_ptr<TTableFile> Inner, TSyncTally& Syncs)
      : TForwardingFile(std::move(Inner)), FSyncs(Syncs) {}
  bool Sync() override {
    const auto Start = Clock::now();
    const bool Ok = Inner().Sync();
    FSyncs.Seconds += std::chrono::duration<double>(Clock::now() - Start).count();
    ++FSyncs.Calls;
    return Ok;
  }

 private:
  // Refers to the file system's own tally, which must outlive the files it wrapped.
  TSyncTally& FSyncs;
};

}  // namespace

std::unique_ptr<TTableFile> TTimedFileSystem::Wrap(std::unique_ptr<TTableFile> File,
                                                   const std::string&) {
  return std::make_unique<TTimedFile>(std::move(File), FSyncs);
}
