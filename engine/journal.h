// The journal of changes beside state.json: an append-only file of entries, each one group of
// changes that arrived together, so that a change costs what it changes rather than a rewrite of
// the whole queue. Each entry is framed (a mark, the payload's length and its CRC-32) so that a
// read after a crash finds where the last whole entry ends, and finds whole entries again past
// bytes that something damaged.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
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

// The journal file. Entries are queued with the engine lock held and written by a thread of the
// journal's own, each group that queued up while it wrote the one before in one write and one
// flush, so that no flush to disk is made under the engine lock; whoever must answer only once
// its change is on disk waits for it (waitWritten) after leaving the lock. The file is opened for
// each write, so that what lies at its name is what is written (a file put in its place by anyone
// but this journal is refused by its size, never written into).
class Journal {
 public:
  // Opens (creating) `path` and cuts it to `end` bytes, dropping a torn tail, so that new entries
  // follow the last whole one.
  static Result<std::shared_ptr<Journal>> open(const std::string& path, std::int64_t end);
  ~Journal();  // entries still queued are dropped, as a crash would drop them
  Journal(const Journal&) = delete;
  Journal& operator=(const Journal&) = delete;

  // Queues one entry; its ticket is for waitWritten.
  std::uint64_t enqueue(std::string_view payload);
  // Waits until the entry of `ticket` is on stable storage; false when the journal broke first.
  bool waitWritten(std::uint64_t ticket);
  // True once a write failed: part of an entry may be on disk and nothing may follow it there.
  bool broken();
  // The bytes written and queued.
  std::int64_t size();

  // A whole save holds the writer between two writes while it writes the state, then lets it go;
  // `folded` says the state was written whole, so the queued entries are in it and are dropped.
  void holdWriter();
  void releaseWriter(bool folded);
  // Empties the file, flushed: its entries are all in the state it was folded into. Only while
  // nothing is queued and the writer is idle (after releaseWriter(true), under the engine lock).
  Result<> clear();

 private:
  Journal(std::string path, std::int64_t size);
  // Opens the file and checks that it is the one this journal wrote so far.
  Result<std::shared_ptr<OutputFile>> reopen(std::int64_t written) const;
  Result<> write(std::int64_t at, std::string_view bytes) const;
  void run();

  const std::string path_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::string queued_;            // framed entries not yet written
  std::uint64_t enqueued_ = 0;    // tickets handed out
  std::uint64_t writtenUpTo_ = 0;  // the last ticket on stable storage
  std::int64_t written_;          // the file's length
  bool writing_ = false, held_ = false, broken_ = false, quit_ = false;
  std::thread writer_;
};

}  // namespace marvolin
