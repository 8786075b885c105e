// Long work of the engine, such as building a sort index from a large file,
// and how the window learns of it without the engine knowing of windows: the
// work runs on a thread of its own while the calling (window) thread waits in
// RunLongWork and hands a TWorkProgress the count of steps done, every few
// milliseconds, until the work is over. The work must touch no window object.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

// What the window thread does while long work runs. All calls come on the
// thread that called RunLongWork, in the order Begin, Show..., End.
class TWorkProgress {
 public:
  virtual ~TWorkProgress() = default;
  // Work of Total steps begins (0 when its steps are not counted).
  virtual void Begin(int64_t Total) = 0;
  // Done steps are done so far; shows it, lets the windows repaint, returns.
  virtual void Show(int64_t Done) = 0;
  // The work is over.
  virtual void End() = 0;
};

// Runs Work with a counter that it raises as it goes. With a Progress, Work runs
// on a thread of its own and the caller waits, showing the counter through
// Progress; without one, or when no thread can be started, Work runs on the
// calling thread. Either way Work is over when RunLongWork returns.
void RunLongWork(TWorkProgress* Progress, int64_t Total,
                 const std::function<void(std::atomic<int64_t>& Done)>& Work);
