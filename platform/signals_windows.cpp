#include <windows.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/signals.h"

namespace marvolin {

namespace {

// The console's events counted by the handler and taken by the watcher thread.
struct StopEvents {
  std::mutex mu;
  std::condition_variable cv;
  int pending = 0;
};

StopEvents& events() {
  static auto* e = new StopEvents;  // used by the handler until the process ends: never destroyed
  return *e;
}

BOOL WINAPI onConsoleEvent(DWORD type) {
  auto& e = events();
  {
    std::lock_guard lk(e.mu);
    ++e.pending;
  }
  e.cv.notify_all();
  // Closing the window, logging off or shutting down ends the process as soon as the handler
  // returns: waiting here gives the shutdown its time (Windows allows about 5 s).
  if (type == CTRL_CLOSE_EVENT || type == CTRL_LOGOFF_EVENT || type == CTRL_SHUTDOWN_EVENT) Sleep(5000);
  return TRUE;
}

}  // namespace

// Ctrl-C, Ctrl-Break and closing the console window arrive on a thread that Windows starts; a
// broken pipe is never a signal here, so there is nothing to ignore.
void holdStopSignals() { SetConsoleCtrlHandler(onConsoleEvent, TRUE); }

void watchStopSignals(std::function<void()> onSignal) {
  std::thread([onSignal = std::move(onSignal)] {
    auto& e = events();
    std::unique_lock lk(e.mu);
    for (;;) {
      e.cv.wait(lk, [&] { return e.pending > 0; });
      --e.pending;
      lk.unlock();
      onSignal();
      lk.lock();
    }
  }).detach();
}

}  // namespace marvolin
