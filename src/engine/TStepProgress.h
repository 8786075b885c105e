// How work that the user may stop (a CSV export or import, a search) tells its caller
// how far it got, and learns whether to go on. Unlike LongWork's
// TWorkProgress, which watches work on another thread that cannot be stopped,
// this is asked on the thread that does the work, which then answers the
// window itself; tests cancel at a chosen step. It is asked often (so an
// answer must be quick), and always once at the start.
#pragma once

#include <cstdint>

class TStepProgress {
 public:
  virtual ~TStepProgress() = default;
  // Done of Total units are finished. False asks the work to stop: it then
  // undoes what it did and reports that it was cancelled.
  virtual bool Step(int64_t Done, int64_t Total) = 0;
};
