// Memory as the kernel counts it, for the benchmarks that report their own or the engine's.
#pragma once

#include <cstdlib>
#include <fstream>
#include <string>

namespace marvolin {

// A memory figure of a process's /proc status in KiB, this process's unless `process` names
// another by its number: "VmHWM" (the peak resident memory so far) or "VmRSS" (resident now).
inline long memoryKiB(const std::string& field, const std::string& process = "self") {
  std::ifstream status("/proc/" + process + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with(field + ":")) return std::strtol(line.c_str() + field.size() + 1, nullptr, 10);
  return 0;
}

// The same figure of this process in MiB.
inline double memoryMiB(const std::string& field) { return static_cast<double>(memoryKiB(field)) / 1024.0; }

// Starts "VmHWM" again from what is resident now, so that a later peak is that of what follows.
inline void resetPeakMemory() { std::ofstream("/proc/self/clear_refs") << "5"; }

}  // namespace marvolin
