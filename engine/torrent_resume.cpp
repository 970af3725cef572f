#include "engine/torrent_resume.h"

#include <cstdint>
#include <set>

#include "engine/placed_tree.h"
#include "platform/file.h"
#include "platform/tree.h"

namespace marvolin {

namespace {

// aria2c writes version 1 only, every number in network byte order.
constexpr std::uint16_t controlVersion = 1;
// A control file is named after the data it describes, with this after it.
constexpr std::string_view controlSuffix = ".aria2";

// Reads the control file's fields in order; any read past the end leaves it failed.
class ControlReader {
 public:
  explicit ControlReader(std::string_view bytes) : bytes_(bytes) {}
  std::uint64_t number(std::size_t width) {
    if (failed_ || bytes_.size() - at_ < width) {
      failed_ = true;
      return 0;
    }
    std::uint64_t n = 0;
    for (std::size_t i = 0; i < width; ++i) n = n << 8 | static_cast<unsigned char>(bytes_[at_ + i]);
    at_ += width;
    return n;
  }
  void skip(std::uint64_t length) {
    if (failed_ || bytes_.size() - at_ < length)
      failed_ = true;
    else
      at_ += length;
  }
  bool atEnd() const { return !failed_ && at_ == bytes_.size(); }
  bool failed() const { return failed_; }

 private:
  std::string_view bytes_;
  std::size_t at_ = 0;
  bool failed_ = false;
};

}  // namespace

bool wholeControlFile(std::string_view bytes) {
  ControlReader r(bytes);
  if (r.number(2) != controlVersion) return false;
  r.number(4);              // extensions
  r.skip(r.number(4));      // info hash
  r.number(4);              // piece length
  r.number(8);              // total length
  r.number(8);              // uploaded length
  r.skip(r.number(4));      // bitfield
  std::uint64_t inFlight = r.number(4);
  for (std::uint64_t i = 0; i < inFlight && !r.failed(); ++i) {
    r.number(4);  // piece index
    r.number(4);  // piece length
    r.skip(r.number(4));  // the piece's own bitfield
  }
  return r.atEnd();
}

Result<bool> prepareResume(const std::string& out) {
  auto listed = listFolder(out);
  if (!listed) return fail(listed.error());
  std::set<std::string> whole, data;
  for (const TreeEntry& entry : *listed) {
    if (entry.relative.starts_with(".") || entry.relative.ends_with(".torrent")) continue;
    if (entry.kind == EntryKind::other) continue;
    if (entry.kind == EntryKind::folder || !isControlFile(entry.relative)) {
      data.insert(entry.relative);
      continue;
    }
    auto bytes = readFile(entry.path);
    if (bytes && wholeControlFile(*bytes))
      whole.insert(entry.relative.substr(0, entry.relative.size() - controlSuffix.size()));
    else if (auto removed = removeFile(entry.path); !removed)
      return fail(removed.error());
  }
  for (const std::string& name : data)
    if (!whole.contains(name)) return true;
  return false;
}

}  // namespace marvolin
