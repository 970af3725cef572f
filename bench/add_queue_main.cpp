// Adds at a growing queue: opens the engine in a fresh folder under /tmp and adds JOBS links
// (10,000 unless given) one at a time through the add command, each under the engine lock and
// durable before it returns, as the dashboard's adds are. Prints the time of adds 1–100 and of
// the last hundred, their ratio (target: at most 1.5), the whole time and the journal's folds.
// With --whole every add saves the whole queue instead, as before the journal.
//   marvolin-add-queue [--whole] [JOBS]
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/commands.h"
#include "engine/journal.h"
#include "engine/store.h"
#include "platform/file.h"
#include "platform/tree.h"

namespace marvolin {
namespace {

int run(int jobs, bool whole) {
  char tmpl[] = "/tmp/marvolin-add-queue-XXXXXX";
  if (!::mkdtemp(tmpl)) return 1;
  auto opened = openEngine(tmpl);
  if (!opened) {
    std::fprintf(stderr, "marvolin-add-queue: %s\n", opened.error().text().c_str());
    return 1;
  }
  Engine& e = **opened;
  e.closing = true;  // the scheduler starts nothing: the adds alone are measured
  std::vector<double> ms;
  int folds = 0;
  for (int i = 0; i < jobs; ++i) {
    Command add{.Action = "add",
                .URL = "https://downloads.example.com/releases/v" + std::to_string(i) + "/package.tar.gz"};
    auto start = std::chrono::steady_clock::now();
    Result<std::string> r;
    {
      std::lock_guard lk(e.mu);
      if (whole) e.foldAt = 0;
      r = command(e, source::dashboard, add, "");
    }
    awaitSaved(e);  // on disk before it counts as answered
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    std::lock_guard lk(e.mu);
    if (!r || !e.storageError.empty()) {
      std::fprintf(stderr, "marvolin-add-queue: add %d: %s\n", i + 1,
                   r ? e.storageError.c_str() : r.error().text().c_str());
      return 1;
    }
    if (e.journal && e.journal->size() == 0) ++folds;
  }
  auto sum = [&](int from, int to) {
    double total = 0;
    for (int i = from; i < to && i < jobs; ++i) total += ms[i];
    return total;
  };
  double first = sum(0, 100), last = sum(jobs - 100, jobs), all = sum(0, jobs);
  std::printf("adds 1-100          %8.1f ms\nadds %d-%d  %8.1f ms\nratio               %8.2f\n"
              "all %d adds       %8.1f ms (%.3f ms each), %d folded into state.json\n",
              first, jobs - 99, jobs, last, last / first, jobs, all, all / jobs, folds);
  opened->reset();
  (void)removeAll(tmpl);
  return 0;
}

}  // namespace
}  // namespace marvolin

int main(int argc, char** argv) {
  bool whole = argc > 1 && std::string(argv[1]) == "--whole";
  int at = whole ? 2 : 1;
  return marvolin::run(argc > at ? std::atoi(argv[at]) : 10000, whole);
}
