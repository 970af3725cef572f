// The media tool's progress lines ("PLAN" and "PROG", made by our own print and progress
// templates) folded into the job's Size, Done and Phase.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include "model/records.h"

namespace marvolin {

// Byte counts as the tool prints them: a decimal number, its fraction cut off; 0 for "NA", for
// anything that is not a number, at most 0, or at least 2^63.
std::int64_t mediaBytes(std::string_view text);

// The parser state of one run.
struct MediaProgress {
  std::map<std::string, std::int64_t> perTrack;  // highest byte count per format ("media" when unnamed)
  std::set<std::string> finished;                // formats reported complete
  int trackCount = 0;                            // from the plan line: 0 before one, then 1 or 2
  std::int64_t plannedSize = 0;                  // expected total; 0 while unknown

  // Folds one "PLAN" or "PROG" line into `job`; any other line changes nothing. Caller holds the
  // engine lock.
  void update(Job& job, std::string_view line);

 private:
  void plan(Job& job, const std::vector<std::string_view>& fields);
  void progress(Job& job, const std::vector<std::string_view>& fields);
  std::int64_t total() const;
};

}  // namespace marvolin
