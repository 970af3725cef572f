// SHA-256 of a finished file as finishing computes it: 256 KiB reads from a file in the page cache.
// Target: at least 1.5 GB/s.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "transfer/digest.h"

namespace marvolin {
namespace {

constexpr std::size_t kFileSize = 512u << 20;

// A file of kFileSize bytes in the temporary folder, made once and removed at exit.
const std::string& benchFile() {
  static const std::string path = [] {
    std::string p =
        std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/marvolin-hash-bench";
    std::ofstream out(p, std::ios::binary);
    std::vector<char> block(1 << 20);
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 7919 >> 3);
    for (std::size_t done = 0; done < kFileSize; done += block.size()) out.write(block.data(), block.size());
    std::atexit([] { std::remove(path.c_str()); });
    return p;
  }();
  return path;
}

void BM_Sha256File(benchmark::State& state) {
  const std::string& path = benchFile();
  Context ctx;
  for (auto _ : state) {
    auto file = InputFile::open(path);
    auto d = file ? sha256(ctx, *file) : fail(file.error());
    if (!d) {
      state.SkipWithError(d.error().text().c_str());
      break;
    }
    benchmark::DoNotOptimize(d->hex);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileSize));
}
BENCHMARK(BM_Sha256File)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
}  // namespace marvolin

BENCHMARK_MAIN();
