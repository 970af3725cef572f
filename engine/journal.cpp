/*
 * Turns payloads into checksummed entries, scans such bytes back into payloads, and appends new
 * entries on a thread of its own. `enqueue` adds to `queued_` and hands out a ticket; `run` takes
 * the whole queue, writes it with `mu_` released and then advances `writtenUpTo_`, which
 * `waitWritten` compares with the ticket. Writer, waiters and `holdWriter` share one condition
 * variable, hence notify_all throughout. A failed write sets `broken_` for good. A whole save
 * calls `holdWriter`, `releaseWriter`, then `clear`.
 */
#include "engine/journal.h"

#include <cstring>

#include "base/crc32.h"

namespace marvolin {

namespace {

constexpr char mark[4] = {'M', 'J', 'L', '\x01'};
constexpr std::size_t frameBytes = 12;  // mark, length, CRC-32
// A length beyond this is damage, not an entry: no group of changes comes near it.
constexpr std::uint32_t payloadLimit = std::uint32_t{1} << 30;

// Lowest byte first on any machine: 258 becomes 02 01 00 00.
void putU32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

std::uint32_t getU32(const char* p) {
  std::uint32_t v = 0;
  // Through unsigned char, as a plain char of 0x80 or more may be negative and would set the
  // higher bits too.
  for (int i = 0; i < 4; ++i) v |= std::uint32_t{static_cast<unsigned char>(p[i])} << (8 * i);
  return v;
}

// The payload of the whole entry that starts at `at`, or nothing.
bool wholeEntryAt(std::string_view bytes, std::size_t at, std::string_view& payload) {
  // The caller keeps `at` below the size, so the subtraction cannot wrap; checking the size first
  // keeps the reads below inside the bytes.
  if (bytes.size() - at < frameBytes || std::memcmp(bytes.data() + at, mark, sizeof mark) != 0) return false;
  std::uint32_t length = getU32(bytes.data() + at + 4), sum = getU32(bytes.data() + at + 8);
  // Refused here because substr would silently shorten a payload that was cut off.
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
  // A 15-byte entry, 5 stray bytes and another 15-byte entry give `wholeEnd` 35 and `damaged`
  // true; without the second entry they give 15 and false.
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

Result<std::shared_ptr<Journal>> Journal::open(const std::string& path, std::int64_t end) {
  auto file = OutputFile::open(path);
  if (!file) return fail(file.error());
  auto size = (*file)->size();
  if (!size) return fail(size.error());
  if (*size != end) {
    if (auto r = (*file)->truncate(end); !r) return fail(r.error());
    if (auto r = (*file)->flush(); !r) return fail(r.error());
  }
  if (auto r = (*file)->close(); !r) return fail(r.error());
  return std::shared_ptr<Journal>(new Journal(path, end));
}

Journal::Journal(std::string path, std::int64_t size) : path_(std::move(path)), written_(size) {
  writer_ = std::thread([this] { run(); });
}

Journal::~Journal() {
  {
    // The lock must be free again before the join, since `run` needs it to see `quit_`. A write
    // under way is finished first.
    std::lock_guard lk(mu_);
    quit_ = true;
  }
  cv_.notify_all();
  writer_.join();
}

std::uint64_t Journal::enqueue(std::string_view payload) {
  std::lock_guard lk(mu_);
  queued_ += frameJournalEntry(payload);
  cv_.notify_all();
  // Counted under the lock that covers the append, so ticket order is also byte order.
  return ++enqueued_;
}

bool Journal::waitWritten(std::uint64_t ticket) {
  std::unique_lock lk(mu_);
  cv_.wait(lk, [&] { return writtenUpTo_ >= ticket || broken_ || quit_; });
  // Tested again because the wait also ends on a break or shutdown; an entry written before either
  // still counts.
  return writtenUpTo_ >= ticket;
}

bool Journal::broken() {
  std::lock_guard lk(mu_);
  return broken_;
}

std::int64_t Journal::size() {
  std::lock_guard lk(mu_);
  return written_ + static_cast<std::int64_t>(queued_.size());
}

void Journal::holdWriter() {
  std::unique_lock lk(mu_);
  // Set before waiting, so that the writer cannot begin another batch once the present one ends.
  held_ = true;
  cv_.wait(lk, [&] { return !writing_; });
}

void Journal::releaseWriter(bool folded) {
  std::lock_guard lk(mu_);
  if (folded) {
    queued_.clear();
    // Waiters on the dropped entries get true, as the saved state holds their changes.
    writtenUpTo_ = enqueued_;
  }
  held_ = false;
  cv_.notify_all();
}

void Journal::run() {
  std::unique_lock lk(mu_);
  for (;;) {
    cv_.wait(lk, [&] { return quit_ || (!queued_.empty() && !held_ && !broken_); });
    if (quit_) return;
    std::string batch = std::move(queued_);
    queued_.clear();
    // Taken with the batch: if tickets 4 to 6 are in it and 7 arrives during the write, only 6 is
    // reported and 7 waits for the next round.
    const std::uint64_t upTo = enqueued_;
    const std::int64_t at = written_;
    writing_ = true;
    lk.unlock();
    Result<> r = write(at, batch);
    lk.lock();
    writing_ = false;
    if (r) {
      written_ += static_cast<std::int64_t>(batch.size());
      writtenUpTo_ = upTo;
    } else {
      broken_ = true;
    }
    cv_.notify_all();
  }
}

Result<std::shared_ptr<OutputFile>> Journal::reopen(std::int64_t written) const {
  auto file = OutputFile::open(path_);
  if (!file) return fail(file.error());
  auto size = (*file)->size();
  if (!size) return fail(size.error());
  if (*size != written) return fail(Error(path_ + " was changed by another program."));
  return *file;
}

Result<> Journal::write(std::int64_t at, std::string_view bytes) const {
  auto file = reopen(at);
  if (!file) return fail(file.error());
  if (auto r = (*file)->writeAt(at, bytes); !r) return r;
  if (auto r = (*file)->flush(); !r) return r;
  return (*file)->close();
}

Result<> Journal::clear() {
  std::lock_guard lk(mu_);
  if (written_ == 0) return {};  // opened empty, or emptied, and written to by nobody since
  auto file = OutputFile::open(path_);
  if (!file) return fail(file.error());
  if (auto r = (*file)->truncate(0); !r) return r;
  if (auto r = (*file)->flush(); !r) return r;
  if (auto r = (*file)->close(); !r) return r;
  written_ = 0;
  return {};
}

}  // namespace marvolin
