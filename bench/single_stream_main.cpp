// marvolin-single-stream URL FOLDER: one single-stream attempt of the download driver, as a file
// job runs it, into FOLDER/.vorn/<job>/payload.part. Prints the seconds it took. Loopback origins
// need MARVOLIN_ALLOW_LOOPBACK=1. Used by bench/single_stream against curl.
#include <chrono>
#include <cstdio>
#include <filesystem>

#include "engine/store.h"
#include "transfer/download.h"

using namespace marvolin;

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: marvolin-single-stream URL FOLDER\n");
    return 2;
  }
  auto engine = openEngine(argv[2]);
  if (!engine) {
    std::fprintf(stderr, "%s\n", engine.error().text().c_str());
    return 1;
  }
  auto job = std::make_shared<Job>();
  job->ID = "000000000000000000000001";
  job->URL = argv[1];
  job->Mode = mode::file;
  std::filesystem::create_directories((*engine)->jobDir(job->ID));
  auto started = std::chrono::steady_clock::now();
  auto r = downloadAttempt(**engine, Context(), job, 1, false, payloadPath(**engine, *job), false);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  if (!r) {
    std::fprintf(stderr, "%s\n", r.error().text().c_str());
    return 1;
  }
  std::printf("%.3f\n", seconds);
  return 0;
}
