// link-delay: a wide-area link between two network namespaces, for bench/wan on kernels without
// netem. It makes a tun device in each namespace and moves every IP packet from one to the other
// after a fixed one-way delay, optionally holding each direction to a rate. Prints "ready" once
// both devices exist, then runs until SIGINT or SIGTERM. (Loss is nftables' job.)
//
//   link-delay [--offload] NS_A NS_B DEVICE DELAY_MS [BYTES_PER_S]
//
// Moving one packet of at most 1500 bytes at a time, the program itself is the limit near 100 MB/s,
// and the more flows share it the less it carries. With --offload the devices take and hand over
// segmentation offloads as a network card does: TCP comes in packets of up to 64 KiB, each carried
// whole, so the link's limit is its rate and not the number of flows. (A dropped packet is then up
// to 44 segments at once, so loss wants the plain mode.)
//
// Packets wait in a queue per direction: the bytes on the wire for the delay, plus a router's
// buffer of 50 ms at the rate. A queue that would hold more drops what comes, as a router does.
// Without a rate the queue holds up to 64 MiB, more than the machine moves in one delay.
#include <fcntl.h>
#include <linux/if.h>
#include <linux/if_tun.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

volatile std::sig_atomic_t stopping = 0;

// The offload header in front of each packet with --offload: the device's default size, that of
// the kernel's struct virtio_net_hdr.
constexpr std::size_t kOffloadHeader = 10;

[[noreturn]] void die(const std::string& what) {
  std::fprintf(stderr, "link-delay: %s: %s\n", what.c_str(), std::strerror(errno));
  std::exit(1);
}

// Opens a tun device named `device` inside the namespace `ns`; the process stays where it was.
int openTunIn(const std::string& ns, const std::string& device, bool offload) {
  int home = ::open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
  int there = ::open(("/run/netns/" + ns).c_str(), O_RDONLY | O_CLOEXEC);
  if (home < 0 || there < 0) die("cannot open namespace " + ns);
  if (::setns(there, CLONE_NEWNET) != 0) die("cannot enter namespace " + ns);
  int fd = ::open("/dev/net/tun", O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) die("cannot open /dev/net/tun");
  ifreq ifr{};
  ifr.ifr_flags = IFF_TUN | IFF_NO_PI | (offload ? IFF_VNET_HDR : 0);
  std::strncpy(ifr.ifr_name, device.c_str(), IFNAMSIZ - 1);
  if (::ioctl(fd, TUNSETIFF, &ifr) != 0) die("cannot make " + device + " in " + ns);
  // Both ends use the same header, so a packet's offload header passes through unchanged.
  if (offload && ::ioctl(fd, TUNSETOFFLOAD, TUN_F_CSUM | TUN_F_TSO4 | TUN_F_TSO6) != 0)
    die("cannot turn on offloads for " + device);
  if (::setns(home, CLONE_NEWNET) != 0) die("cannot return to the first namespace");
  ::close(there);
  ::close(home);
  return fd;
}

struct Packet {
  Clock::time_point due;
  std::vector<char> bytes;
};

// One direction of the link: what was read from `from` waits here until it is due at `to`.
struct Direction {
  int from, to;
  std::deque<Packet> queue;
  std::size_t queued = 0;
  Clock::time_point lastDue{};  // when the previous packet leaves, for the rate
};

struct Settings {
  Clock::duration delay;
  double rate = 0;  // bytes per second each way; 0 is as fast as the machine goes
  std::size_t queueLimit = 64 << 20;
};

void takeIn(Direction& d, const Settings& s) {
  char buf[65536 + kOffloadHeader];
  for (;;) {
    ssize_t n = ::read(d.from, buf, sizeof buf);
    if (n <= 0) return;  // EAGAIN: all read for now
    if (d.queued + static_cast<std::size_t>(n) > s.queueLimit) continue;  // the router's buffer is full
    Clock::time_point due = Clock::now() + s.delay;
    if (s.rate > 0) {
      auto wire = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(n / s.rate));
      d.lastDue = std::max(d.lastDue + wire, due);
      due = d.lastDue;
    }
    d.queue.push_back({due, std::vector<char>(buf, buf + n)});
    d.queued += static_cast<std::size_t>(n);
  }
}

// Delivers what is due; false when the device is full and must be waited for.
bool deliver(Direction& d) {
  auto now = Clock::now();
  while (!d.queue.empty() && d.queue.front().due <= now) {
    const auto& p = d.queue.front().bytes;
    if (::write(d.to, p.data(), p.size()) < 0 && errno == EAGAIN) return false;
    d.queued -= p.size();
    d.queue.pop_front();
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  bool offload = argc > 1 && std::strcmp(argv[1], "--offload") == 0;
  if (offload) {
    --argc;
    ++argv;
  }
  if (argc < 5) {
    std::fprintf(stderr, "usage: link-delay [--offload] NS_A NS_B DEVICE DELAY_MS [BYTES_PER_S]\n");
    return 2;
  }
  Settings s;
  s.delay = std::chrono::duration_cast<Clock::duration>(
      std::chrono::duration<double, std::milli>(std::atof(argv[4])));
  if (argc > 5) s.rate = std::atof(argv[5]);
  if (s.rate > 0) {
    double seconds = std::chrono::duration<double>(s.delay).count() + 0.05;
    s.queueLimit = std::max<std::size_t>(static_cast<std::size_t>(s.rate * seconds), 1 << 20);
  }
  int a = openTunIn(argv[1], argv[3], offload);
  int b = openTunIn(argv[2], argv[3], offload);
  std::signal(SIGINT, [](int) { stopping = 1; });
  std::signal(SIGTERM, [](int) { stopping = 1; });
  std::printf("ready\n");
  std::fflush(stdout);

  Direction ab{a, b}, ba{b, a};
  while (!stopping) {
    bool wantOut[2] = {!deliver(ab), !deliver(ba)};
    Clock::time_point next = Clock::now() + std::chrono::milliseconds(100);
    for (Direction* d : {&ab, &ba})
      if (!d->queue.empty()) next = std::min(next, d->queue.front().due);
    pollfd fds[2] = {{a, static_cast<short>(POLLIN | (wantOut[1] ? POLLOUT : 0)), 0},
                     {b, static_cast<short>(POLLIN | (wantOut[0] ? POLLOUT : 0)), 0}};
    auto wait = std::chrono::duration_cast<std::chrono::nanoseconds>(next - Clock::now());
    timespec ts{0, 0};
    if (wait.count() > 0)
      ts = {static_cast<time_t>(wait.count() / 1000000000), static_cast<long>(wait.count() % 1000000000)};
    if (::ppoll(fds, 2, &ts, nullptr) < 0 && errno != EINTR) die("poll");
    if (fds[0].revents & POLLIN) takeIn(ab, s);
    if (fds[1].revents & POLLIN) takeIn(ba, s);
  }
  return 0;
}
