// marvolin-limit-wire [SECONDS]: the speed limit as the network sees it. For each limit from
// 64 KiB/s to 32 MiB/s, one file job with 64 streams allowed (fixed, and tuned) downloads from the
// test origin on loopback, whose small send buffers make its count of sent bytes follow what reached
// us; prints the bytes sent in each second as a percentage of the limit. Goal: from the second
// second on, every second at most 125 %. Last, the limits set one second into a run at 2 MiB/s per
// connection: the goal holds from the second second after the change.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "engine/store.h"
#include "tests/support/origin.h"
#include "transfer/client.h"
#include "transfer/download.h"
#include "transfer/limiter.h"
#include "transfer/redirects.h"

using namespace marvolin;
using namespace std::chrono_literals;

namespace {

constexpr std::int64_t kKiB = 1024;
constexpr std::int64_t kMiB = 1024 * kKiB;
constexpr std::int64_t kFileSize = 512 * kMiB;  // more than the fastest limit moves in the run
constexpr double kGoal = 1.25;
constexpr std::int64_t kFullPace = 2 * kMiB;  // each connection's speed before a limit set during the run

std::string rateText(std::int64_t rate) {
  return rate >= kMiB ? std::to_string(rate / kMiB) + " MiB/s" : std::to_string(rate / kKiB) + " KiB/s";
}

void limitTo(Engine& e, std::int64_t rate) {
  std::lock_guard lk(e.mu);
  e.state.RateLimit = rate;
  e.limit->set(rate);
}

// One download under `rate`, set at the start or `setAt` seconds in; the bytes the origin sent in
// each whole second from the start.
std::vector<std::int64_t> perSecond(Engine& e, test::Origin& origin, const std::string& path,
                                    std::int64_t rate, bool automatic, int seconds, int setAt) {
  limitTo(e, setAt == 0 ? rate : 0);
  auto job = std::make_shared<Job>();
  job->ID = "00000000000000000000000" + std::string(automatic ? "a" : "f");
  job->URL = origin.url(path);
  job->Name = "limit.bin";
  job->Host = "127.0.0.1";
  job->Mode = mode::file;
  job->Automatic = automatic;
  std::filesystem::create_directories(e.jobDir(job->ID));
  Context ctx;
  std::int64_t before = origin.served(path);
  auto start = Clock::now();
  std::thread runner([&] { download(e, ctx, job, 64); });
  std::vector<std::int64_t> sent;
  std::int64_t last = before;
  for (int s = 1; s <= seconds; ++s) {
    std::this_thread::sleep_until(start + std::chrono::seconds(s));
    std::int64_t now = origin.served(path);
    sent.push_back(now - last);
    last = now;
    if (s == setAt) limitTo(e, rate);
  }
  ctx.stop(Error("paused"));
  runner.join();

  std::filesystem::remove_all(e.jobDir(job->ID));
  return sent;
}

}  // namespace

int main(int argc, char** argv) {
  int seconds = argc > 1 ? std::atoi(argv[1]) : 6;
  auto folder = std::filesystem::temp_directory_path() / ("marvolin-limit-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  std::string file = (folder / "content.bin").string();
  std::ofstream{file}.close();
  std::filesystem::resize_file(file, kFileSize);  // sparse: reading it costs the origin nothing
  auto engine = openEngine(folder.string());
  if (!engine) {
    std::fprintf(stderr, "%s\n", engine.error().text().c_str());
    return 1;
  }
  Engine& e = **engine;
  e.client = std::make_shared<HttpClient>(ClientOptions{DialPolicy{true}, redirects});
  test::Origin origin;
  origin.serve("/file", test::Route{.file = file, .sendBuffer = 4096});
  origin.serve("/paced", test::Route{.file = file, .pace = kFullPace, .sendBuffer = 4096});

  struct Case {
    std::int64_t rate;
    int setAt;  // seconds into the run; 0: from the start
  };
  std::vector<Case> cases;
  for (std::int64_t rate : {64 * kKiB, 256 * kKiB, 1 * kMiB, 4 * kMiB, 16 * kMiB, 32 * kMiB}) cases.push_back({rate, 0});
  for (std::int64_t rate : {256 * kKiB, 4 * kMiB}) cases.push_back({rate, 1});
  bool allMet = true;
  for (Case c : cases) {
    for (bool automatic : {false, true}) {
      auto sent = perSecond(e, origin, c.setAt == 0 ? "/file" : "/paced", c.rate, automatic, seconds, c.setAt);
      double worst = 0;
      std::string label = rateText(c.rate) + (c.setAt == 0 ? "" : " at " + std::to_string(c.setAt) + " s");
      std::printf("%-16s %-6s", label.c_str(), automatic ? "tuned" : "fixed");
      for (std::size_t s = 0; s < sent.size(); ++s) {
        double share = static_cast<double>(sent[s]) / static_cast<double>(c.rate);
        if (s >= static_cast<std::size_t>(c.setAt) + 1) worst = std::max(worst, share);
        std::printf(" %5.0f%%", share * 100);
      }
      bool met = worst <= kGoal;
      allMet = allMet && met;
      std::printf("  worst from 2nd s %4.0f%% %s\n", worst * 100, met ? "met" : "MISSED");
      std::fflush(stdout);
    }
  }
  std::filesystem::remove_all(folder);
  return allMet ? 0 : 1;
}
