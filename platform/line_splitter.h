// Output of a started program cut into lines, the same on every system. Internal to platform/.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process.h"

namespace marvolin {

// Splits what arrives into lines, ended by a line feed or a carriage return.
class LineSplitter {
 public:
  LineSplitter(const LineHandler& onLine, std::size_t maxLine) : onLine_(onLine), maxLine_(maxLine) {}

  // False once a line grew past the limit: nothing more is read.
  bool feed(std::string_view data) {
    for (char c : data) {
      if (c == '\n' || c == '\r') {
        emit();
        continue;
      }
      if (line_.size() >= maxLine_) return false;
      line_.push_back(c);
    }
    return true;
  }
  void finish() { emit(); }

 private:
  void emit() {
    if (!line_.empty() && onLine_) onLine_(line_);
    line_.clear();
  }
  const LineHandler& onLine_;
  std::size_t maxLine_;
  std::string line_;
};

// The splitters of a started program's output: its output, and its errors when they come apart.
inline std::vector<LineSplitter> outputSplitters(const ProcessLaunch& launch, const LineHandler& onLine,
                                                 const LineHandler& onErrorLine) {
  std::vector<LineSplitter> lines;
  lines.emplace_back(onLine, launch.maxLine);
  if (launch.streams == ProcessStreams::apart) lines.emplace_back(onErrorLine, launch.maxLine);
  return lines;
}

}  // namespace marvolin
