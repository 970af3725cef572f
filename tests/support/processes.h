// Whether a process of this machine still runs, for tests of what a stop leaves behind (Linux).
#pragma once

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

namespace marvolin::test {

// Running, as opposed to gone or a zombie that nobody has reaped yet.
inline bool running(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string pidText, name, state;
  return static_cast<bool>(stat >> pidText >> name >> state) && state != "Z";
}

// Looks every 20 ms, for 10 s at most, until `pid` no longer runs; false when it still does. A
// kill reaches its process and the process's end its parent at once only on an idle machine.
inline bool ends(int pid) {
  for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10); running(pid);
       std::this_thread::sleep_for(std::chrono::milliseconds(20)))
    if (std::chrono::steady_clock::now() >= until) return false;
  return true;
}

}  // namespace marvolin::test
