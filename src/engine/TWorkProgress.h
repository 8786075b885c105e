// How long work tells its caller how far it got, and learns whether to stop:
// the window side shows a progress dialog behind it, tests cancel at a chosen
// step. The work calls it from its own thread, often (so an answer must be
// quick), and always once at the start.
#pragma once

#include <cstdint>

class TWorkProgress {
 public:
  virtual ~TWorkProgress() = default;
  // Done of Total units are finished. False asks the work to stop: it then
  // undoes what it did and reports that it was cancelled.
  virtual bool Step(int64_t Done, int64_t Total) = 0;
};
