// An engine opened in a temporary folder whose client admits the loopback test origin, and a file
// job pointing at one route of that origin.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "engine/engine.h"
#include "tests/support/origin.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_engine.h"
#include "transfer/client.h"
#include "transfer/redirects.h"

namespace marvolin::test {

class EngineFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    engine = openTestEngine(dir);
    ASSERT_TRUE(engine);
    engine->client = std::make_shared<HttpClient>(ClientOptions{DialPolicy{true}, redirects});
  }

  // A job for `path` on the origin, as the add command leaves it, with its work folder made.
  JobPtr job(const std::string& path, const std::string& name = "file.bin") {
    auto j = std::make_shared<Job>();
    j->ID = "0123456789abcdef01234567";
    j->URL = origin.url(path);
    j->Name = name;
    j->Host = "127.0.0.1";
    j->Mode = mode::file;
    j->Status = status::running;
    std::filesystem::create_directories(engine->jobDir(j->ID));
    return j;
  }

  // Looks at the job every 5 ms, with the engine lock held, until `until` holds (true) or 30 s
  // passed (false).
  bool waitFor(const JobPtr& j, const std::function<bool(const Job&)>& until) {
    for (auto end = Clock::now() + std::chrono::seconds(30); Clock::now() < end;
         std::this_thread::sleep_for(std::chrono::milliseconds(5))) {
      std::lock_guard lk(engine->mu);
      if (until(*j)) return true;
    }
    return false;
  }

  TempDir dir;
  Origin origin;
  std::unique_ptr<Engine> engine;
};

// Content of `size` bytes that differs from position to position.
inline std::string content(std::size_t size) {
  std::string s(size, '\0');
  for (std::size_t i = 0; i < size; ++i) s[i] = static_cast<char>((i * 131 + i / 251) & 0xff);
  return s;
}

}  // namespace marvolin::test
