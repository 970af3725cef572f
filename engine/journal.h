// The journal of changes beside state.json: an append-only file of entries, each one group of
// changes that arrived together, so that a change costs what it changes rather than a rewrite of
// the whole queue. Each entry is framed (a mark, the payload's length and its CRC-32) so that a
// read after a crash finds where the last whole entry ends, and finds whole entries again past
// bytes that something damaged.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "platform/file.h"

namespace marvolin {

// An entry's bytes on disk: the frame, then `payload`.
std::string frameJournalEntry(std::string_view payload);

// What a journal's bytes hold.
struct JournalContent {
  std::vector<std::string> entries;  // the payloads of the whole entries, in order
  std::int64_t wholeEnd = 0;         // where the last whole entry ends; what follows is a torn tail
  bool damaged = false;              // bytes that are no whole entry lie before a whole entry
};
JournalContent readJournalBytes(std::string_view bytes);

// The journal file, written an entry at a time. It is opened for each write, so that what lies
// at its name when it is written is what is written (a file put in its place by anyone but this
// journal is refused by its size, never written into).
class Journal {
 public:
  // Opens (creating) `path` and cuts it to `end` bytes, dropping a torn tail, so that new entries
  // follow the last whole one.
  static Result<std::unique_ptr<Journal>> open(const std::string& path, std::int64_t end);
  // Appends one entry and flushes it to stable storage before returning. A failed append may
  // leave part of the entry behind: the journal is then of no further use (start-up reads past
  // such bytes, but nothing may follow them that a reader would need).
  Result<> append(std::string_view payload);
  // Empties the file, flushed: its entries are all in the state it was folded into.
  Result<> clear();
  std::int64_t size() const { return size_; }

 private:
  Journal(std::string path, std::int64_t size) : path_(std::move(path)), size_(size) {}
  // Opens the file and checks that it is the one this journal wrote so far.
  Result<std::shared_ptr<OutputFile>> reopen() const;
  std::string path_;
  std::int64_t size_;
};

}  // namespace marvolin
