#include "widgets/TBusyWait.h"

#include <QApplication>
#include <QThread>
#include <chrono>
#include <future>

namespace {

// A wait shorter than this, the usual one, shows nothing: no cursor that
// flickers, no events handled in the middle of a save.
constexpr auto kQuietWait = std::chrono::milliseconds(100);
constexpr auto kRepaintEvery = std::chrono::milliseconds(20);

}  // namespace

bool WaitShowingBusy(const std::function<bool()>& Wait) {
  auto* App = qobject_cast<QApplication*>(QCoreApplication::instance());
  if (!App || QThread::currentThread() != App->thread()) return Wait();
  std::future<bool> Result = std::async(std::launch::async, Wait);
  if (Result.wait_for(kQuietWait) == std::future_status::ready) return Result.get();
  QApplication::setOverrideCursor(Qt::BusyCursor);
  while (Result.wait_for(kRepaintEvery) != std::future_status::ready) {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents |
                                    QEventLoop::ExcludeSocketNotifiers);
  }
  QApplication::restoreOverrideCursor();
  return Result.get();
}
