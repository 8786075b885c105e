#include "engine/FileCloser.h"

#include <system_error>
#include <utility>

void TFileCloser::Close(std::unique_ptr<TTableFile> File) {
  Finish();
  if (!File) return;
  try {
    FClosing = std::thread([Handle = std::move(File)]() mutable { Handle.reset(); });
  } catch (const std::system_error&) {
    // The handle went into the thread's state, which a thread that cannot
    // start destroys as it fails: the file is closed here, as before.
  }
}

void TFileCloser::Finish() {
  if (FClosing.joinable()) FClosing.join();
}
