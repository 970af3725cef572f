#include "platform/signals.h"

#include <pthread.h>
#include <signal.h>

#include <thread>

namespace marvolin {

namespace {
sigset_t stopSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}
}  // namespace

void holdStopSignals() {
  sigset_t set = stopSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  ::signal(SIGPIPE, SIG_IGN);
}

void watchStopSignals(std::function<void()> onSignal) {
  std::thread([onSignal = std::move(onSignal)] {
    sigset_t set = stopSignals();
    for (;;) {
      int sig = 0;
      if (sigwait(&set, &sig) == 0) onSignal();
    }
  }).detach();
}

}  // namespace marvolin
