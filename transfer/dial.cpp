#include "transfer/dial.h"

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace marvolin {

namespace {

using namespace std::chrono_literals;

constexpr auto kFailedMemory = 300s;

struct FailedAddresses {
  std::mutex mu;
  std::map<std::string, Clock::time_point> at;
};
FailedAddresses& failedAddresses() {
  static auto* memory = new FailedAddresses;  // process-wide, never destroyed
  return *memory;
}

std::atomic<std::uint32_t> dialCounter{0};

void rememberFailure(const std::string& ip) {
  auto& m = failedAddresses();
  std::lock_guard lk(m.mu);
  m.at[ip] = Clock::now();
}

bool publicV4(std::uint32_t a, const DialPolicy& policy) {
  auto in = [a](std::uint32_t net, int bits) { return (a >> (32 - bits)) == (net >> (32 - bits)); };
  if (in(0x7f000000, 8)) return policy.allowLoopback;
  return !(in(0x0a000000, 8) || in(0xac100000, 12) || in(0xc0a80000, 16) ||  // private
           in(0xa9fe0000, 16) ||                                              // link-local
           in(0xe0000000, 4) ||                                               // multicast
           a == 0xffffffff || a == 0);                                        // broadcast, unspecified
}

bool publicV6(const in6_addr& a, const DialPolicy& policy) {
  if (IN6_IS_ADDR_V4MAPPED(&a)) {
    std::uint32_t v4;
    std::memcpy(&v4, a.s6_addr + 12, 4);
    return publicV4(ntohl(v4), policy);
  }
  return !(IN6_IS_ADDR_LOOPBACK(&a) || IN6_IS_ADDR_UNSPECIFIED(&a) || IN6_IS_ADDR_LINKLOCAL(&a) ||
           IN6_IS_ADDR_MULTICAST(&a) || (a.s6_addr[0] & 0xfe) == 0xfc);  // fc00::/7 is private
}

struct Lookup {
  std::mutex mu;
  std::condition_variable cv;
  bool done = false;
  std::string error;
  std::vector<sockaddr_storage> addrs;
};

}  // namespace

Result<std::vector<sockaddr_storage>> systemResolve(const Context& ctx, const std::string& host) {
  auto lookup = std::make_shared<Lookup>();
  std::thread([lookup, host] {
    HostAddresses answer = lookupHost(host);
    std::lock_guard lk(lookup->mu);
    lookup->error = std::move(answer.error);
    lookup->addrs = std::move(answer.addrs);
    lookup->done = true;
    lookup->cv.notify_all();
  }).detach();
  auto id = ctx.onStop([lookup] {
    std::lock_guard lk(lookup->mu);
    lookup->cv.notify_all();
  });
  std::unique_lock lk(lookup->mu);
  while (!lookup->done && !ctx.stopped()) lookup->cv.wait_for(lk, 100ms);
  lk.unlock();
  ctx.removeOnStop(id);
  if (ctx.stopped()) return fail(ctx.reason());
  if (!lookup->error.empty()) return fail(Error::wrap("lookup " + host + ": " + lookup->error, errLookup));
  return std::move(lookup->addrs);
}

bool admitted(const sockaddr* addr, const DialPolicy& policy) {
  if (addr->sa_family == AF_INET)
    return publicV4(ntohl(reinterpret_cast<const sockaddr_in*>(addr)->sin_addr.s_addr), policy);
  if (addr->sa_family == AF_INET6)
    return publicV6(reinterpret_cast<const sockaddr_in6*>(addr)->sin6_addr, policy);
  return false;
}

bool badAddress(const std::string& ip) {
  auto& m = failedAddresses();
  std::lock_guard lk(m.mu);
  auto it = m.at.find(ip);
  return it != m.at.end() && Clock::now() - it->second < kFailedMemory;
}

Result<Connection> dial(const Context& ctx, const std::string& host, int port, const DialPolicy& policy) {
  auto resolved = policy.resolve(ctx, host);
  if (!resolved) return fail(resolved.error());
  std::vector<sockaddr_storage> kept;
  for (const auto& a : *resolved)
    if (admitted(reinterpret_cast<const sockaddr*>(&a), policy)) kept.push_back(a);
  const Error unreachable("Cannot reach a public download server.");
  if (kept.empty()) return fail(unreachable);

  std::uint32_t r = ++dialCounter;
  auto timeout = kept.size() <= 1 ? 10s : 4s;
  std::size_t n = kept.size();
  // First the addresses in good standing, then those that failed lately, each pass in rotation.
  for (bool failedPass : {false, true}) {
    for (std::size_t k = 0; k < n; ++k) {
      const auto& addr = kept[(k + r) % n];
      std::string ip = addressText(reinterpret_cast<const sockaddr*>(&addr));
      if (badAddress(ip) != failedPass) continue;
      auto fd = connectStream(ctx, addr, port, timeout, policy.receiveBuffer);
      if (fd) return Connection{*fd, ip};
      if (ctx.stopped()) return fail(ctx.reason());
      rememberFailure(ip);
    }
  }
  return fail(unreachable);
}

}  // namespace marvolin
