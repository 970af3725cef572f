// Two network namespaces of the test's own, joined by a veth pair: the engine's, which holds
// 10.201.0.1, and a phone's, which holds 10.201.0.2. Requests from the phone's side reach the
// engine from a private address on its network interface, as from a phone on the same network,
// while nothing leaves the machine. Making them needs root.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/e2e/child_process.h"

namespace marvolin::test {

class NetNamespaces {
 public:
  static constexpr const char* engineAddress = "10.201.0.1";
  static constexpr const char* phoneAddress = "10.201.0.2";

  // Makes both namespaces; "" when they are ready, else why they could not be made.
  std::string make();

  // The command line that runs `program` with `args` inside the engine's namespace.
  std::vector<std::string> inEngineNamespace(const std::string& program, std::vector<std::string> args) const;
  // Runs `work` on a thread inside the engine's or the phone's namespace and waits for it.
  void onEngineSide(const std::function<void()>& work) const { inside(engine_->pid(), work); }
  void onPhoneSide(const std::function<void()>& work) const { inside(phone_->pid(), work); }

 private:
  static void inside(int pid, const std::function<void()>& work);
  // Runs `args` in the namespace of `pid`; false when it failed.
  static bool runIn(int pid, std::vector<std::string> args);

  std::unique_ptr<ChildProcess> engine_, phone_;  // a process that holds each namespace
};

}  // namespace marvolin::test
