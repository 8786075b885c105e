// Work split into shares that need nothing of each other: share 0 runs on the
// calling thread, the others each on a thread of its own. A share whose
// thread cannot be started runs on the calling thread as well, after share 0,
// so that a system out of threads makes the work slower, never fail.
#pragma once

#include <system_error>
#include <thread>
#include <vector>

// Runs Work(0) .. Work(Count - 1) and returns when all are done.
template <class TWork>
void RunOnThreads(unsigned Count, const TWork& Work) {
  std::vector<std::thread> Others;
  std::vector<unsigned> Here = {0};
  for (unsigned t = 1; t < Count; ++t) {
    try {
      Others.emplace_back([&Work, t] { Work(t); });
    } catch (const std::system_error&) {
      Here.push_back(t);
    }
  }
  for (const unsigned t : Here) Work(t);
  for (std::thread& Other : Others) Other.join();
}
