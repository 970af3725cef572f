// The state document of a 10 000-job queue, built and encoded as the dashboard asks for it once
// a second (target: under 20 ms).
#include <benchmark/benchmark.h>

#include <mutex>

#include "api/state_document.h"
#include "bench/large_queue.h"

namespace marvolin {
namespace {

void stateDocumentOfLargeQueue(benchmark::State& st) {
  Engine e;
  e.addr = "127.0.0.1:17839";
  e.dir = "/home/user/Downloads";
  fillQueue(e, static_cast<int>(st.range(0)), static_cast<int>(st.range(1)));
  std::size_t bytes = 0;
  for (auto _ : st) {
    std::lock_guard lk(e.mu);
    std::string doc = stateDocument(e);
    bytes = doc.size();
    benchmark::DoNotOptimize(doc);
  }
  st.counters["document_bytes"] = static_cast<double>(bytes);
}
// 10 000 jobs whose finished downloads keep no ranges (single streams), and 8 each.
BENCHMARK(stateDocumentOfLargeQueue)->Args({10000, 0})->Args({10000, 8})->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace marvolin

BENCHMARK_MAIN();
