// What the tests that start aria2c check about the network namespace they run in
// (tests/support/loopback_only puts them in one that holds only loopback).
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

namespace marvolin::test {

// The network interfaces of this process's namespace.
inline std::set<std::string> networkInterfaces() {
  std::ifstream dev("/proc/self/net/dev");
  std::set<std::string> names;
  std::string line;
  for (int n = 0; std::getline(dev, line); ++n) {
    if (n < 2) continue;  // two header lines
    auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string name = line.substr(0, colon);
    name.erase(0, name.find_first_not_of(' '));
    names.insert(name);
  }
  return names;
}

// True when nothing started from here can reach beyond loopback.
inline bool loopbackOnly() { return networkInterfaces() == std::set<std::string>{"lo"}; }

inline std::string linkTarget(const std::string& path) {
  std::error_code ec;
  auto target = std::filesystem::read_symlink(path, ec);
  return ec ? "" : target.string();
}

// The live aria2c processes in this network namespace (which this test has to itself).
inline int aria2Processes() {
  std::string ours = linkTarget("/proc/self/ns/net");
  int count = 0;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    std::string pid = entry.path().filename().string();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string comm, stat;
    std::getline(std::ifstream(entry.path() / "comm"), comm);
    std::getline(std::ifstream(entry.path() / "stat"), stat);
    auto close = stat.rfind(')');
    bool zombie = close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z';
    if (comm == "aria2c" && !zombie && linkTarget(entry.path() / "ns/net") == ours) ++count;
  }
  return count;
}

}  // namespace marvolin::test
