// Closing a table file that no name points to any more, away from the user's
// wait. The last handle on a replaced table frees the file's blocks and drops
// its pages from the page cache as it closes: tens of milliseconds at a few
// hundred thousand records, over half of what writing the new table took. The
// new table is in place by then, so nothing the user waits for depends on it.
#pragma once

#include <memory>
#include <thread>

#include "os/TTableFile.h"

class TFileCloser {
 public:
  TFileCloser() = default;
  TFileCloser(const TFileCloser&) = delete;
  TFileCloser& operator=(const TFileCloser&) = delete;
  // Waits for the close still running: no handle outlives its closer.
  ~TFileCloser() { Finish(); }

  // Destroys File on a thread of its own, once the close handed over before
  // is over, so that one close runs at a time. The thread does nothing but
  // destroy the handle: File's lock must already be given back, and nothing
  // else may use it. When no thread can be started, File is closed here.
  void Close(std::unique_ptr<TTableFile> File);
  // Returns once every handle handed over is closed.
  void Finish();

 private:
  std::thread FClosing;
};
