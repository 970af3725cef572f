// This process's memory as the kernel counts it, for the benchmarks that report their own.
#pragma once

#include <cstdlib>
#include <fstream>
#include <string>

namespace marvolin {

// A figure of /proc/self/status in MiB: "VmHWM" (the peak resident memory so far) or "VmRSS"
// (resident now).
inline double memoryMiB(const std::string& field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with(field + ":")) return std::strtod(line.c_str() + field.size() + 1, nullptr) / 1024.0;
  return 0;
}

// Starts "VmHWM" again from what is resident now, so that a later peak is that of what follows.
inline void resetPeakMemory() { std::ofstream("/proc/self/clear_refs") << "5"; }

}  // namespace marvolin
