// The state document of a 10 000-job queue, built and encoded as the dashboard asks for it once
// a second (target: under 20 ms).
#include <benchmark/benchmark.h>

#include <mutex>

#include "api/state_document.h"

namespace marvolin {
namespace {

// A queue as a busy user has it: finished downloads with their digests and mirrors, each
// keeping `kept` byte ranges, and six running ones (the most "Limit" allows) with 64 ranges each.
void fillQueue(Engine& e, int jobs, int kept) {
  for (int i = 0; i < jobs; ++i) {
    auto j = std::make_shared<Job>();
    bool running = i < 6;
    j->ID = std::to_string(100000000000000000 + i) + "abcdef";
    j->URL = "https://downloads.example.com/releases/v" + std::to_string(i) + "/package-linux-x86_64.tar.gz";
    j->Name = "package-linux-x86_64 <" + std::to_string(i) + ">.tar.gz";
    j->Host = "downloads.example.com";
    j->Mode = mode::file;
    j->Quality = "best";
    j->Source = source::dashboard;
    j->Status = running ? status::running : status::finished;
    j->Validator = "\"5f3a-1c2b3d4e\"";
    j->SHA256 = std::string(64, 'a');
    j->Size = j->Done = 1'000'000'000 + i;
    j->Created = j->Ended = 1'700'000'000'000 + i;
    j->Protocol = "HTTP/1.1";
    j->Dir = "/home/user/Downloads";
    j->Mirrors = {"https://mirror1.example.org/p.tar.gz", "https://mirror2.example.org/p.tar.gz"};
    std::int64_t ranges = running ? 64 : kept;
    for (std::int64_t p = 0; p < ranges; ++p) {
      std::int64_t step = j->Size / ranges;
      j->Parts.push_back({p * step, (p + 1) * step, (p + 1) * step, running});
    }
    e.state.Jobs.push_back(std::move(j));
  }
}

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
