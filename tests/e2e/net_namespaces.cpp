#include "tests/e2e/net_namespaces.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <thread>

namespace marvolin::test {

namespace {

const char* const unshare = "/usr/bin/unshare";
const char* const nsenter = "/usr/bin/nsenter";
const char* const ip = "/usr/sbin/ip";

std::string netOf(int pid) { return "--net=/proc/" + std::to_string(pid) + "/ns/net"; }

bool run(const std::string& program, std::vector<std::string> args) {
  ChildProcess p(program, {std::move(args)});
  return p.started() && p.wait(std::chrono::seconds(10)) == 0;
}

}  // namespace

std::string NetNamespaces::make() {
  for (const char* tool : {unshare, nsenter, ip})
    if (::access(tool, X_OK) != 0) return std::string(tool) + " is missing";
  engine_ = std::make_unique<ChildProcess>(unshare, ChildOptions{{"-n", "sleep", "3600"}});
  phone_ = std::make_unique<ChildProcess>(unshare, ChildOptions{{"-n", "sleep", "3600"}});
  if (!engine_->started() || !phone_->started()) return "cannot start the namespace holders";
  // The holders have unshared once their namespace differs from ours.
  auto own = [](int pid) {
    char self[64] = {}, other[64] = {};
    ::readlink("/proc/self/ns/net", self, sizeof self - 1);
    ::readlink(("/proc/" + std::to_string(pid) + "/ns/net").c_str(), other, sizeof other - 1);
    return other[0] != '\0' && std::string(self) != other;
  };
  for (int i = 0; i < 200 && !(own(engine_->pid()) && own(phone_->pid())); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (!own(engine_->pid()) || !own(phone_->pid())) return "unshare -n made no namespace";
  // Both ends are made inside their namespaces: nothing appears in ours, even for a moment.
  if (!run(ip, {"link", "add", "mv0", "netns", std::to_string(engine_->pid()), "type", "veth", "peer", "name",
                "mv1", "netns", std::to_string(phone_->pid())}))
    return "cannot make a veth pair";
  bool ready = runIn(engine_->pid(), {"addr", "add", std::string(engineAddress) + "/24", "dev", "mv0"}) &&
               runIn(engine_->pid(), {"link", "set", "mv0", "up"}) &&
               runIn(engine_->pid(), {"link", "set", "lo", "up"}) &&
               runIn(phone_->pid(), {"addr", "add", std::string(phoneAddress) + "/24", "dev", "mv1"}) &&
               runIn(phone_->pid(), {"link", "set", "mv1", "up"});
  return ready ? "" : "cannot set up the veth pair";
}

std::vector<std::string> NetNamespaces::inEngineNamespace(const std::string& program,
                                                          std::vector<std::string> args) const {
  std::vector<std::string> out = {netOf(engine_->pid()), "--", program};
  out.insert(out.end(), args.begin(), args.end());
  return out;
}

bool NetNamespaces::runIn(int pid, std::vector<std::string> args) {
  args.insert(args.begin(), {netOf(pid), "--", ip});
  return run(nsenter, std::move(args));
}

// A thread may join another network namespace on its own; sockets it opens stay in that
// namespace, and so do the threads it starts.
void NetNamespaces::inside(int pid, const std::function<void()>& work) {
  std::thread([&] {
    int fd = ::open(("/proc/" + std::to_string(pid) + "/ns/net").c_str(), O_RDONLY | O_CLOEXEC);
    bool joined = fd >= 0 && ::setns(fd, CLONE_NEWNET) == 0;
    if (fd >= 0) ::close(fd);
    if (joined) return work();
    ADD_FAILURE() << "cannot join the namespace of process " << pid;
  }).join();
}

}  // namespace marvolin::test
