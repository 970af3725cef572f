#include "engine/journal.h"

#include <cstring>

#include "base/crc32.h"

namespace marvolin {

namespace {

constexpr char mark[4] = {'M', 'J', 'L', '\x01'};
constexpr std::size_t frameBytes = 12;  // mark, length, CRC-32
// A length beyond this is damage, not an entry: no group of changes comes near it.
constexpr std::uint32_t payloadLimit = std::uint32_t{1} << 30;

void putU32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

std::uint32_t getU32(const char* p) {
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= std::uint32_t{static_cast<unsigned char>(p[i])} << (8 * i);
  return v;
}

// The payload of the whole entry that starts at `at`, or nothing.
bool wholeEntryAt(std::string_view bytes, std::size_t at, std::string_view& payload) {
  if (bytes.size() - at < frameBytes || std::memcmp(bytes.data() + at, mark, sizeof mark) != 0) return false;
  std::uint32_t length = getU32(bytes.data() + at + 4), sum = getU32(bytes.data() + at + 8);
  if (length > payloadLimit || bytes.size() - at - frameBytes < length) return false;
  payload = bytes.substr(at + frameBytes, length);
  return crc32(payload) == sum;
}

}  // namespace

std::string frameJournalEntry(std::string_view payload) {
  std::string out(mark, sizeof mark);
  out.reserve(frameBytes + payload.size());
  putU32(out, static_cast<std::uint32_t>(payload.size()));
  putU32(out, crc32(payload));
  out.append(payload);
  return out;
}

JournalContent readJournalBytes(std::string_view bytes) {
  JournalContent content;
  std::size_t at = 0;
  bool skipped = false;
  while (at < bytes.size()) {
    std::string_view payload;
    if (wholeEntryAt(bytes, at, payload)) {
      content.entries.emplace_back(payload);
      at += frameBytes + payload.size();
      content.wholeEnd = static_cast<std::int64_t>(at);
      content.damaged = content.damaged || skipped;
      continue;
    }
    // Not a whole entry here: a torn tail when nothing whole follows, else damage to step over.
    skipped = true;
    ++at;
  }
  return content;
}

Result<std::unique_ptr<Journal>> Journal::open(const std::string& path, std::int64_t end) {
  auto file = OutputFile::open(path);
  if (!file) return fail(file.error());
  auto size = (*file)->size();
  if (!size) return fail(size.error());
  if (*size != end) {
    if (auto r = (*file)->truncate(end); !r) return fail(r.error());
    if (auto r = (*file)->flush(); !r) return fail(r.error());
  }
  if (auto r = (*file)->close(); !r) return fail(r.error());
  return std::unique_ptr<Journal>(new Journal(path, end));
}

Result<std::shared_ptr<OutputFile>> Journal::reopen() const {
  auto file = OutputFile::open(path_);
  if (!file) return fail(file.error());
  auto size = (*file)->size();
  if (!size) return fail(size.error());
  if (*size != size_) return fail(Error(path_ + " was changed by another program."));
  return *file;
}

Result<> Journal::append(std::string_view payload) {
  auto file = reopen();
  if (!file) return fail(file.error());
  std::string entry = frameJournalEntry(payload);
  if (auto r = (*file)->writeAt(size_, entry); !r) return r;
  if (auto r = (*file)->flush(); !r) return r;
  if (auto r = (*file)->close(); !r) return r;
  size_ += static_cast<std::int64_t>(entry.size());
  return {};
}

Result<> Journal::clear() {
  if (size_ == 0) return {};  // opened empty, or emptied, and written to by nobody since
  auto file = OutputFile::open(path_);
  if (!file) return fail(file.error());
  if (auto r = (*file)->truncate(0); !r) return r;
  if (auto r = (*file)->flush(); !r) return r;
  if (auto r = (*file)->close(); !r) return r;
  size_ = 0;
  return {};
}

}  // namespace marvolin
