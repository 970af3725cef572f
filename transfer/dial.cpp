#include "transfer/dial.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <initializer_list>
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

// An IPv4 network: the address and the length of its prefix.
struct V4Net {
  std::uint32_t net;
  int bits;
  bool holds(std::uint32_t a) const { return (a >> (32 - bits)) == (net >> (32 - bits)); }
};

// Every IPv4 range that is not the public internet: "this network", private, shared address
// space (carrier-grade NAT), link-local, protocol assignments, documentation, multicast and the
// reserved block with the broadcast address.
constexpr V4Net kNotPublicV4[] = {{0x00000000, 8},  {0x0a000000, 8},  {0x64400000, 10}, {0xa9fe0000, 16},
                                  {0xac100000, 12}, {0xc0000000, 24}, {0xc0000200, 24}, {0xc0a80000, 16},
                                  {0xc6336400, 24}, {0xcb007100, 24}, {0xe0000000, 4},  {0xf0000000, 4}};
// Not public either, but admitted with the test switch: loopback, and the benchmarking network
// where bench/wan's emulated link lives.
constexpr V4Net kTestNetsV4[] = {{0x7f000000, 8}, {0xc6120000, 15}};

bool publicV4(std::uint32_t a, bool allowLoopback) {
  for (const V4Net& n : kTestNetsV4)
    if (n.holds(a)) return allowLoopback;
  for (const V4Net& n : kNotPublicV4)
    if (n.holds(a)) return false;
  return true;
}

std::uint32_t v4At(const in6_addr& a, int offset) {
  std::uint32_t v4;
  std::memcpy(&v4, a.s6_addr + offset, 4);
  return ntohl(v4);
}

bool startsWith(const in6_addr& a, std::initializer_list<std::uint8_t> prefix) {
  return std::equal(prefix.begin(), prefix.end(), a.s6_addr);
}

// Only global unicast (2000::/3) is public, less documentation and the forms that carry an IPv4
// address, which count as that address. Everything else, the IPv4-compatible form (::/96)
// included, is refused: a host given as "::10.0.0.1" must not reach 10.0.0.1. The loopback
// allowance is for IPv4 loopback as such, never through a translated form.
bool publicV6(const in6_addr& a, bool allowLoopback) {
  if (IN6_IS_ADDR_V4MAPPED(&a)) return publicV4(v4At(a, 12), allowLoopback);
  if (startsWith(a, {0x00, 0x64, 0xff, 0x9b, 0, 0, 0, 0, 0, 0, 0, 0}))  // NAT64, 64:ff9b::/96
    return publicV4(v4At(a, 12), false);
  if ((a.s6_addr[0] & 0xe0) != 0x20) return false;
  if (startsWith(a, {0x20, 0x01, 0x0d, 0xb8})) return false;            // documentation, 2001:db8::/32
  if (startsWith(a, {0x20, 0x02})) return publicV4(v4At(a, 2), false);  // 6to4, 2002::/16
  return true;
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
    return publicV4(ntohl(reinterpret_cast<const sockaddr_in*>(addr)->sin_addr.s_addr), policy.allowLoopback);
  if (addr->sa_family == AF_INET6)
    return publicV6(reinterpret_cast<const sockaddr_in6*>(addr)->sin6_addr, policy.allowLoopback);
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
