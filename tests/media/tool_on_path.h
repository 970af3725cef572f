// A script of the test's own that takes the media tool's place on the search path for the whole
// test program: registered as a test environment, it is in place before any thread exists.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/system.h"
#include "tests/support/temp_dir.h"

namespace marvolin::test {

class ToolOnPath : public ::testing::Environment {
 public:
  explicit ToolOnPath(std::string script) : script_(std::move(script)) {}
  void SetUp() override {
    std::ofstream(dir / "yt-dlp") << script_;
    std::filesystem::permissions(dir / "yt-dlp", std::filesystem::perms::owner_all);
    setEnv("PATH", dir.path() + ":" + getEnv("PATH"));
  }
  TempDir dir;

 private:
  std::string script_;
};

}  // namespace marvolin::test
