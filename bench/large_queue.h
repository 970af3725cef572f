// A large queue as a busy user has it, shared by the benchmarks of the state document and of
// loading state.json.
#pragma once

#include <memory>
#include <string>

#include "engine/engine.h"

namespace marvolin {

// A queue as a busy user has it: finished downloads with their digests and mirrors, each
// keeping `kept` byte ranges, and six running ones (the most "Limit" allows) with 64 ranges each.
inline void fillQueue(Engine& e, int jobs, int kept) {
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

}  // namespace marvolin
