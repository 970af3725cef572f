// marvolin-service-load [SECONDS]: the phone service under load. Starts the real engine with
// -service in a temporary folder beside the project's test origin, registers 250 phones behind a
// simulated hosting proxy (each with its own "Fly-Client-IP"), and for SECONDS (30) lets 200 of
// them poll "/api/state" every 100 ms while 50 add a small file, poll as often until it is finished,
// fetch it and remove it, over and over, each on a keep-alive connection of its own. Prints requests per
// second, latency percentiles, errors and the engine's memory at the start and the end of the run.
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/process_memory.h"
#include "tests/e2e/child_process.h"
#include "tests/support/origin.h"
#include "tests/support/test_connection.h"

using namespace marvolin::test;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int pollers = 200;
constexpr int adders = 50;
constexpr auto pollPeriod = std::chrono::milliseconds(100);
constexpr std::size_t fileSize = 16 * 1024;

struct Totals {
  std::mutex mu;
  std::vector<double> latencies;  // milliseconds
  std::map<std::string, int> errors;
  void add(const std::vector<double>& mine, const std::map<std::string, int>& failed) {
    std::lock_guard lk(mu);
    latencies.insert(latencies.end(), mine.begin(), mine.end());
    for (const auto& [what, n] : failed) errors[what] += n;
  }
};

// One phone on one keep-alive connection through the "proxy".
class Phone {
 public:
  Phone(int port, std::string clientIP) : port_(port), clientIP_(std::move(clientIP)) {}

  // Sends one request and reads its answer, timing it; status 0 when the connection failed.
  TestResponse request(const std::string& method, const std::string& path, const std::string& body = "") {
    if (!conn_ || !conn_->connected()) conn_ = std::make_unique<TestConnection>(port_);
    std::string out =
        method + " " + path + " HTTP/1.1\r\nHost: service.example\r\nFly-Client-IP: " + clientIP_ + "\r\n";
    if (!token_.empty()) out += "X-Marvolin-Device: " + token_ + "\r\n";
    out += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    auto started = Clock::now();
    TestResponse r;
    if (conn_->send(out)) r = conn_->readResponse(false, std::chrono::seconds(10));
    latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - started).count());
    if (r.status == 0) {
      conn_.reset();
      ++errors["no answer"];
    } else if (r.status >= 400) {
      ++errors[std::to_string(r.status) + " " + r.body.substr(0, r.body.find('\n'))];
    }
    return r;
  }

  bool registerItself() {
    TestResponse r = request("POST", "/api/register");
    auto at = r.body.find("\"Token\":\"");
    if (r.status != 200 || at == std::string::npos) return false;
    token_ = r.body.substr(at + 9, 48);
    latencies.clear();  // registration is set-up, not load
    return true;
  }

  std::vector<double> latencies;
  std::map<std::string, int> errors;

 private:
  int port_;
  std::string clientIP_;
  std::string token_;
  std::unique_ptr<TestConnection> conn_;
};

std::string between(const std::string& text, const std::string& before, char end) {
  auto at = text.find(before);
  if (at == std::string::npos) return "";
  at += before.size();
  return text.substr(at, text.find(end, at) - at);
}

// Adds its own small file, polls until it is finished, fetches it and removes it.
void cycleFiles(Phone& phone, const std::string& url, Clock::time_point until, std::atomic<int>& fetched) {
  while (Clock::now() < until) {
    TestResponse added = phone.request("POST", "/api/do", R"({"Action":"add","URL":")" + url + R"("})");
    std::string id = between(added.body, "\"ID\":\"", '"');
    if (id.empty()) {
      std::this_thread::sleep_for(pollPeriod);
      continue;
    }
    bool finished = false;
    while (!finished && Clock::now() < until) {
      std::string state = phone.request("POST", "/api/state").body;
      finished = state.find("\"Status\":\"finished\"") != std::string::npos;
      if (!finished) std::this_thread::sleep_for(pollPeriod);
    }
    if (!finished) break;
    TestResponse file = phone.request("GET", "/api/file/" + id);
    if (file.status == 200 && file.body.size() == fileSize) ++fetched;
    phone.request("POST", "/api/do", R"({"Action":"remove","ID":")" + id + R"("})");
  }
}

void pollState(Phone& phone, Clock::time_point until) {
  for (auto next = Clock::now(); next < until; next += pollPeriod) {
    phone.request("POST", "/api/state");
    std::this_thread::sleep_until(next + pollPeriod);
  }
}

double percentile(std::vector<double>& sorted, double p) {
  if (sorted.empty()) return 0;
  return sorted[std::min(sorted.size() - 1,
                         static_cast<std::size_t>(p * static_cast<double>(sorted.size())))];
}

}  // namespace

int main(int argc, char** argv) {
  int seconds = argc > 1 ? std::atoi(argv[1]) : 30;
  auto dir = std::filesystem::temp_directory_path() / ("marvolin-service-load-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir / "home");
  Origin origin;
  for (int i = 0; i < adders; ++i)
    origin.serve("/small/" + std::to_string(i) + ".bin",
                 {.body = std::string(fileSize, static_cast<char>('a' + i % 26))});
  int port = freePort();
  ChildProcess engine(MARVOLIN_BINARY,
                      {{"--dir", (dir / "downloads").string(), "--port", std::to_string(port), "--service"},
                       {{"HOME", (dir / "home").string()}, {"MARVOLIN_ALLOW_LOOPBACK", "1"}}});
  if (!engine.started() || engine.readLine().empty()) {
    std::fprintf(stderr, "the engine did not start\n");
    return 1;
  }

  // Ten registrations per client address and hour: every phone comes from an address of its own.
  std::vector<std::unique_ptr<Phone>> phones;
  for (int i = 0; i < pollers + adders; ++i) {
    phones.push_back(
        std::make_unique<Phone>(port, "198.18." + std::to_string(i / 250) + "." + std::to_string(i % 250)));
    if (!phones.back()->registerItself()) {
      std::fprintf(stderr, "phone %d could not register\n", i);
      return 1;
    }
  }

  std::vector<long> memory;
  std::atomic<int> fetched{0};
  auto begun = Clock::now();
  auto until = begun + std::chrono::seconds(seconds);
  std::vector<std::thread> threads;
  for (int i = 0; i < pollers + adders; ++i)
    threads.emplace_back([&, i] {
      if (i < pollers) return pollState(*phones[i], until);
      cycleFiles(*phones[i], origin.url("/small/" + std::to_string(i - pollers) + ".bin"), until, fetched);
    });
  while (Clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    memory.push_back(marvolin::memoryKiB("VmRSS", std::to_string(engine.pid())));
  }
  for (auto& t : threads) t.join();
  double elapsed = std::chrono::duration<double>(Clock::now() - begun).count();

  Totals totals;
  for (const auto& phone : phones) totals.add(phone->latencies, phone->errors);
  std::sort(totals.latencies.begin(), totals.latencies.end());
  int errors = 0;
  for (const auto& [what, n] : totals.errors) errors += n;
  std::size_t settled = std::min<std::size_t>(5, memory.size() - 1);  // after the first seconds of growth
  std::printf("service load: %d phones polling every %lld ms, %d adding and fetching %zu-byte files, %d s\n",
              pollers, static_cast<long long>(pollPeriod.count()), adders, fileSize, seconds);
  std::printf("requests      %zu (%.0f per second)\n", totals.latencies.size(),
              static_cast<double>(totals.latencies.size()) / elapsed);
  std::printf("latency       p50 %.2f ms, p99 %.2f ms, max %.2f ms\n", percentile(totals.latencies, 0.50),
              percentile(totals.latencies, 0.99), totals.latencies.empty() ? 0 : totals.latencies.back());
  std::printf("files fetched %d\n", fetched.load());
  std::printf("errors        %d\n", errors);
  for (const auto& [what, n] : totals.errors) std::printf("  %6d  %s\n", n, what.c_str());
  std::printf(
      "engine memory %ld KiB after %zu s, %ld KiB at the end (%+.1f %%)\n", memory[settled], settled + 1,
      memory.back(),
      100.0 * static_cast<double>(memory.back() - memory[settled]) / static_cast<double>(memory[settled]));
  engine.signal(SIGTERM);
  engine.wait(std::chrono::seconds(20));
  std::filesystem::remove_all(dir);
  return errors == 0 ? 0 : 1;
}
