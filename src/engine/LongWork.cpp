/*
 * Runs Work on a thread of its own while the calling thread shows its progress about every 15 ms,
 * and returns once Work is over. Without a Progress, or when no thread can start, Work runs on the
 * calling thread and nothing is shown.
 */
#include "engine/LongWork.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

// Often enough for a progress bar to move smoothly and the window to repaint
// without a visible lag.
constexpr std::chrono::milliseconds kShowEvery{15};

}  // namespace

void RunLongWork(TWorkProgress* Progress, int64_t Total,
                 const std::function<void(std::atomic<int64_t>& Done)>& Work) {
  std::atomic<int64_t> Done{0};
  if (!Progress) return Work(Done);

  std::mutex Lock;
  std::condition_variable Over;
  bool Finished = false;
  std::thread Worker;
  try {
    Worker = std::thread([&] {
      Work(Done);
      const std::lock_guard<std::mutex> Guard(Lock);
      Finished = true;
      Over.notify_one();
    });
  } catch (const std::system_error&) {
    return Work(Done);
  }
  Progress->Begin(Total);
  std::unique_lock<std::mutex> Waiting(Lock);
  while (!Over.wait_for(Waiting, kShowEvery, [&] { return Finished; })) {
    // Show runs without the lock, so a slow repaint does not keep the worker from setting
    // Finished.
    Waiting.unlock();
    Progress->Show(Done.load(std::memory_order_relaxed));
    Waiting.lock();
  }
  Waiting.unlock();
  Worker.join();
  Progress->End();
}
