// marvolin-flood-state [CLIENTS] [SLOW_BODIES] [--service]: the dashboard under a flood. Starts
// the real engine (with -service: in service mode) in a temporary folder beside the project's
// test origin, holds CLIENTS (2,000) connections open that each sent one header line and wait
// (reopened whenever the engine closes one), then downloads two files through the API while a
// keyed "/api/state" is asked every 50 ms, each time on a new connection. With SLOW_BODIES (0)
// more clients send a whole head announcing 32,000 body bytes and then one byte a second; both
// floods then come from 127.0.0.2, since the dashboard's own 127.0.0.1 is the one peer the engine
// keeps room for. Prints the latency percentiles of those requests, whether both downloads
// finished with the right digest, and whether the engine stayed up. Goal: p99 within 100 ms.
#include <signal.h>

#include <algorithm>
#include <boost/json.hpp>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/file.h"
#include "tests/e2e/child_process.h"
#include "tests/e2e/engine_fixture.h"
#include "tests/e2e/http_client.h"
#include "tests/e2e/slow_clients.h"
#include "tests/support/content.h"
#include "tests/support/origin.h"

using namespace marvolin::test;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::size_t fileSize = 32 * 1048576;
constexpr std::int64_t throttle = 1048576;  // bytes per second and connection
constexpr auto pollPeriod = std::chrono::milliseconds(50);

double percentile(const std::vector<double>& sorted, double p) {
  if (sorted.empty()) return 0;
  return sorted[std::min(sorted.size() - 1,
                         static_cast<std::size_t>(p * static_cast<double>(sorted.size())))];
}

}  // namespace

int main(int argc, char** argv) {
  bool service = false;
  std::vector<std::size_t> counts;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--service") {
      service = true;
    } else {
      counts.push_back(std::strtoul(argv[i], nullptr, 10));
    }
  }
  std::size_t clients = counts.size() > 0 ? counts[0] : 2000, slowBodies = counts.size() > 1 ? counts[1] : 0;
  if (raiseOwnDescriptorLimit() < clients + slowBodies + 200) {
    std::fprintf(stderr, "this bench needs %zu descriptors\n", clients + slowBodies + 200);
    return 1;
  }
  auto dir = std::filesystem::temp_directory_path() / ("marvolin-flood-state-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir / "home");
  Origin origin;
  const std::string first = content(fileSize, 21), second = content(fileSize, 22);
  origin.serve("/first.bin", {.body = first, .throttle = throttle});
  origin.serve("/second.bin", {.body = second, .throttle = throttle});
  int port = freePort();
  std::vector<std::string> flags = {"--dir", (dir / "downloads").string(), "--port", std::to_string(port)};
  if (service) flags.push_back("-service");
  ChildProcess engine(MARVOLIN_BINARY,
                      {flags,
                       {{"HOME", (dir / "home").string()},
                        {"MARVOLIN_ALLOW_LOOPBACK", "1"},
                        {"DISPLAY", std::nullopt},
                        {"WAYLAND_DISPLAY", std::nullopt}}});
  const std::string line = engine.started() ? engine.readLine() : "", prefix = "/#";
  auto at = line.find(prefix);
  if (at == std::string::npos) {
    std::fprintf(stderr, "the engine did not start\n");
    return 1;
  }
  const std::string key = line.substr(at + prefix.size());
  auto keyed = [&](const std::string& path, const std::string& body = "") {
    return call(port, {.path = path, .headers = {{"X-Marvolin-Key", key}}, .body = body});
  };

  const std::string from = slowBodies > 0 ? "127.0.0.2" : "";
  SlowClients flood(port, clients, {.from = from});
  std::optional<SlowClients> bodies;
  if (slowBodies > 0) bodies.emplace(port, slowBodies, FloodOptions{.from = from, .slowBody = true});
  auto until = Clock::now() + std::chrono::seconds(60);
  while ((flood.opened() < clients || (bodies && bodies->opened() < slowBodies)) && Clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  std::size_t held = flood.opened();

  keyed("/api/do", R"({"Action":"settings","Limit":3,"Connections":4,"Adaptive":false,"RateLimit":0,)"
                   R"("From":0,"Until":0,"Boost":true,"Schedule":false,"SignIn":"","Dir":""})");
  for (const char* path : {"/first.bin", "/second.bin"})
    keyed("/api/do", R"({"Action":"add","URL":")" + origin.url(path) + R"("})");

  std::vector<double> latencies;
  int failures = 0, finished = 0;
  std::vector<std::string> digests;
  auto begun = Clock::now();
  until = begun + std::chrono::seconds(300);
  for (auto next = Clock::now(); finished < 2 && next < until; next += pollPeriod) {
    auto asked = Clock::now();
    TestResponse r = keyed("/api/state");
    latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - asked).count());
    if (r.status != 200) {
      ++failures;
    } else {
      finished = 0;
      digests.clear();
      boost::json::value state = boost::json::parse(r.body);
      for (const auto& j : state.at("jobs").as_array())
        if (j.at("Status") == "finished") {
          ++finished;
          digests.push_back(text(j.at("SHA256")));
        }
    }
    std::this_thread::sleep_until(next + pollPeriod);
  }
  double elapsed = std::chrono::duration<double>(Clock::now() - begun).count();
  bool right = finished == 2 &&
               std::is_permutation(digests.begin(), digests.end(),
                                   std::vector<std::string>{sha256Hex(first), sha256Hex(second)}.begin());
  bool alive = !engine.wait(std::chrono::milliseconds(0)).has_value();
  std::sort(latencies.begin(), latencies.end());

  std::printf("flood: %zu slow-header clients held (%zu connections opened in all)%s\n", held, flood.opened(),
              service ? ", service mode" : "");
  if (bodies)
    std::printf("       %zu slow-body clients (%zu connections opened in all), both floods from %s\n", slowBodies,
                bodies->opened(), from.c_str());
  std::printf("downloads     2 x %zu MiB at %lld KiB/s per connection, %d finished in %.1f s, digests %s\n",
              fileSize >> 20, static_cast<long long>(throttle >> 10), finished, elapsed,
              right ? "right" : "WRONG");
  std::printf("/api/state    %zu keyed requests, p50 %.1f ms, p99 %.1f ms, max %.1f ms, %d failed\n",
              latencies.size(), percentile(latencies, 0.50), percentile(latencies, 0.99),
              latencies.empty() ? 0 : latencies.back(), failures);
  std::printf("engine        %s\n", alive ? "up" : "DOWN");
  // Stopped before the flood, whose connects in the accept queue are then refused at once.
  engine.signal(SIGKILL);
  engine.wait();
  (void)marvolin::removeAll(dir.string());
  return right && alive ? 0 : 1;
}
