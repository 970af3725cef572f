#include "engine/torrent_progress.h"

#include <algorithm>
#include <limits>

#include "base/text.h"

namespace marvolin {

namespace {

constexpr std::int64_t metadataCeiling = 4194304;  // a magnet's metadata download stays below 4 MiB
const char* const downloadingTorrent = "Downloading torrent";

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isWordChar(char c) { return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }

// Reads one or more digits at `pos`; the value is 0 when it does not fit. False when no digit is there.
bool readNumber(std::string_view s, std::size_t& pos, std::int64_t& value) {
  std::size_t start = pos;
  value = 0;
  bool overflow = false;
  for (; pos < s.size() && isDigit(s[pos]); ++pos) {
    int digit = s[pos] - '0';
    if (value > (std::numeric_limits<std::int64_t>::max() - digit) / 10) overflow = true;
    if (!overflow) value = value * 10 + digit;
  }
  if (overflow) value = 0;
  return pos > start;
}

bool skip(std::string_view s, std::size_t& pos, std::string_view text) {
  if (s.substr(pos).starts_with(text)) {
    pos += text.size();
    return true;
  }
  return false;
}

// The summary that starts exactly at `pos`. Every part after the total is optional and none of
// them can begin like the next, so taking each one when it is there gives the pattern's match.
std::optional<TorrentSummary> summaryAt(std::string_view s, std::size_t pos) {
  if (!skip(s, pos, "[#")) return std::nullopt;
  std::size_t idStart = pos;
  while (pos < s.size() && isWordChar(s[pos])) ++pos;
  if (pos == idStart || !skip(s, pos, " ")) return std::nullopt;
  TorrentSummary out;
  if (!readNumber(s, pos, out.done)) return std::nullopt;
  skip(s, pos, "B");
  if (!skip(s, pos, "/") || !readNumber(s, pos, out.total)) return std::nullopt;
  skip(s, pos, "B");
  std::size_t p = pos;
  std::int64_t percent;
  if (skip(s, p, "(") && readNumber(s, p, percent) && skip(s, p, "%)")) pos = p;
  std::int64_t connections;
  p = pos;
  if (skip(s, p, " CN:") && readNumber(s, p, connections))
    out.connections = connections > std::numeric_limits<int>::max() ? 0 : static_cast<int>(connections);
  return out;
}

}  // namespace

std::optional<TorrentSummary> parseSummary(std::string_view line) {
  for (std::size_t at = line.find("[#"); at != std::string_view::npos; at = line.find("[#", at + 1))
    if (auto s = summaryAt(line, at)) return s;
  return std::nullopt;
}

void applySummary(Job& job, const TorrentSummary& summary) {
  if (summary.total > 0 && summary.total >= job.Size) {
    job.Size = summary.total;
    job.Done = std::max(job.Done, std::min(summary.done, summary.total));
  }
  if (summary.total > metadataCeiling || !startsWithFold(job.link(), "magnet:"))
    job.Phase = downloadingTorrent;
  job.Lanes = summary.connections;
}

}  // namespace marvolin
