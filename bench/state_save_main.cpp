// Saving the queue: for queues of 1,000, 5,000 and 300,000 finished jobs (or the sizes given),
// times the encoding of state.json into one string and a whole save (encoded in pieces, written,
// flushed to stable storage and renamed) in a fresh folder under /tmp, the median of several
// saves, and how much more memory than the queue itself the saves took at their peak.
//   marvolin-state-save [JOBS...]
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "bench/large_queue.h"
#include "bench/process_memory.h"
#include "model/records_json.h"
#include "engine/store.h"
#include "platform/file.h"
#include "platform/tree.h"

namespace marvolin {
namespace {

double medianMs(int runs, const std::function<void()>& step) {
  std::vector<double> ms;
  for (int i = 0; i < runs; ++i) {
    auto start = std::chrono::steady_clock::now();
    step();
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(ms.begin(), ms.end());
  return ms[ms.size() / 2];
}

int measure(int jobs) {
  char tmpl[] = "/tmp/marvolin-state-save-XXXXXX";
  if (!::mkdtemp(tmpl)) return 1;
  Engine e;
  e.dir = tmpl;
  if (!makeDirs(e.workDir(), 0700)) return 1;
  fillQueue(e, jobs, 0);
  const int runs = jobs > 50000 ? 3 : 15;
  std::size_t bytes = 0;
  double encode = medianMs(runs, [&] { bytes = encodeState(e.state).size(); });
  resetPeakMemory();
  const double resident = memoryMiB("VmRSS");
  double whole = medianMs(runs, [&] { save(e); });
  std::printf("%7d jobs  %8.1f MiB  encode %8.1f ms  save %8.1f ms, %+.0f MiB at its peak%s\n", jobs,
              bytes / 1048576.0, encode, whole, memoryMiB("VmHWM") - resident,
              e.storageError.empty() ? "" : ("  (failed: " + e.storageError + ")").c_str());
  (void)removeAll(tmpl);
  return e.storageError.empty() ? 0 : 1;
}

}  // namespace
}  // namespace marvolin

int main(int argc, char** argv) {
  std::vector<int> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
  if (sizes.empty()) sizes = {1000, 5000, 300000};
  int status = 0;
  for (int jobs : sizes) status |= marvolin::measure(jobs);
  return status;
}
