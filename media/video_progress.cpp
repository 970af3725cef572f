#include "media/video_progress.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <vector>

#include "base/number.h"

namespace marvolin {

namespace {

constexpr std::int64_t maxBytes = std::numeric_limits<std::int64_t>::max();

std::vector<std::string_view> fieldsOf(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
    std::size_t start = i;
    while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) ++i;
    if (i > start) fields.push_back(line.substr(start, i - start));
  }
  return fields;
}

// a + b, or nothing when the sum would pass the largest signed 64-bit number.
bool addWithin(std::int64_t& sum, std::int64_t add) {
  if (add > maxBytes - sum) return false;
  sum += add;
  return true;
}

}  // namespace

std::int64_t mediaBytes(std::string_view text) {
  auto value = parseNumber<double>(text);
  if (!value) return 0;
  // 2^63 itself is the first double that no int64 can hold.
  if (!std::isfinite(*value) || *value <= 0 || *value >= 9223372036854775808.0) return 0;
  return static_cast<std::int64_t>(*value);
}

void MediaProgress::update(Job& job, std::string_view line) {
  auto fields = fieldsOf(line);
  if (fields.size() < 2 || fields[0].size() != 4) return;
  if (fields[0] == "PLAN" && fields.size() == 5) plan(job, fields);
  if (fields[0] == "PROG" && fields.size() >= 4) progress(job, fields);
}

void MediaProgress::plan(Job& job, const std::vector<std::string_view>& f) {
  trackCount = 1;
  plannedSize = mediaBytes(f[1]);
  if (f[4] != "NA") {
    trackCount = 2;
    std::int64_t first = mediaBytes(f[2]), second = mediaBytes(f[3]), sum = first;
    if (first > 0 && second > 0 && addWithin(sum, second)) plannedSize = sum;
  }
  job.Size = plannedSize;
  job.Phase = "Preparing media";
}

std::int64_t MediaProgress::total() const {
  std::int64_t sum = 0;
  for (const auto& [format, bytes] : perTrack) addWithin(sum, bytes);
  return sum;
}

void MediaProgress::progress(Job& job, const std::vector<std::string_view>& f) {
  job.Phase = "Downloading video";
  std::string format = "media";
  bool done = false;
  if (f.size() >= 7) {
    format = std::string(f[4]);
    if (f[5] == "none") job.Phase = "Downloading audio";
    done = f[6] == "finished";
  }
  std::int64_t n = mediaBytes(f[1]);
  if (n == 0 && done) n = mediaBytes(f[2]);
  auto& seen = perTrack[format];
  seen = std::max(seen, n);
  std::int64_t sum = total();
  if (trackCount <= 1 && perTrack.size() == 1 && mediaBytes(f[2]) > 0) plannedSize = mediaBytes(f[2]);
  if (done) {
    finished.insert(format);
    if (static_cast<int>(finished.size()) < trackCount) {
      job.Phase = "Next track";
    } else {
      job.Phase = trackCount > 1 ? "Merging tracks" : "Processing media";
      plannedSize = sum;
    }
  }
  job.Done = std::max(job.Done, sum);
  job.Size = plannedSize < job.Done ? 0 : plannedSize;
}

}  // namespace marvolin
