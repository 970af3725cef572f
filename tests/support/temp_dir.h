// A fresh folder under the system's temporary folder, removed with everything in it at the end.
#pragma once

#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>

namespace marvolin::test {

class TempDir {
 public:
  explicit TempDir(const std::string& under = std::filesystem::temp_directory_path().string()) {
    // A random name that nobody holds yet: making the folder fails when it exists.
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
      // With forward slashes on Windows too, as the engine writes paths.
      std::string candidate =
          (std::filesystem::path(under) / ("marvolin-test-" + std::to_string(random()))).generic_string();
      std::error_code ec;
      if (std::filesystem::create_directory(candidate, ec)) {
        path_ = candidate;
        return;
      }
      if (ec) break;
    }
    throw std::runtime_error("cannot make a temporary folder in " + under);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

}  // namespace marvolin::test
