#include "transfer/download.h"

#include <algorithm>
#include <optional>

#include "model/names.h"
#include "model/sentences.h"
#include "platform/crypto.h"
#include "platform/file.h"
#include "transfer/digest.h"
#include "transfer/disposition.h"
#include "transfer/errors.h"
#include "transfer/fetch.h"
#include "transfer/finish.h"
#include "transfer/limiter.h"
#include "transfer/parallel.h"
#include "transfer/parallel_errors.h"
#include "transfer/periodic_flush.h"
#include "transfer/prefix_hash.h"
#include "transfer/sources.h"
#include "transfer/validators.h"
#include "transfer/write_block.h"
#include "transfer/writeback.h"

namespace marvolin {

namespace {

const char* const kSingleStream = "Single stream";
const char* const kRetryingAsOne = "Retrying as one stream";
constexpr auto kFlushEvery = std::chrono::seconds(1);  // see PeriodicFlush
// A fresh download asks for this much from the first byte in its first request, so that a file up
// to this size comes whole in the answer that tells its size and validator. On 1,000 files of
// 64 KiB to 1 MiB, the second request (for the range after the probe of one byte), the start of
// the stream's thread and the hash that read the file back after its last byte came to about 4 ms
// of every job's 14 at six jobs at a time; the segmented download would have fetched such a file
// with one stream anyway.
// A larger file's answer is closed after its head, as the one-byte probe's was.
constexpr std::int64_t kFirstAnswer = 2 * 1048576;

// The total size in the "Content-Range" of an answer for a range from the first byte
// ("bytes 0-END/SIZE"), 0 when there is none.
std::int64_t totalSize(const Response& probe) {
  std::string range = probe.header("Content-Range");
  return range.starts_with("bytes 0-") ? rangeTotal(range).value_or(0) : 0;
}

bool webPage(const Response& r, const Job& job) {
  return r.header("Content-Type").starts_with("text/html") &&
         r.header("Content-Disposition").find("attachment") == std::string::npos &&
         !job.Name.ends_with(".html");
}

// Clears the job's open file when the attempt ends, whatever the outcome.
class FileRecord {
 public:
  FileRecord(TransferHost& e, const JobPtr& job) : e_(e), job_(job) {}
  ~FileRecord() { clear(); }
  void clear() {
    std::lock_guard lk(e_.mu);
    job_->mutableRun().file.reset();
  }

 private:
  TransferHost& e_;
  const JobPtr& job_;
};

// What one stream from the start of the file keeps besides the file: the job's one Part (a
// download with ranged records) and the hash of the bytes in their order.
struct StreamKeeps {
  bool part = false;
  Sha256* hash = nullptr;
};

// One stream from the start of the body into the file; `length` is the announced body length.
// A failure to write the file is marked as a work file failure (transfer/parallel_errors.h).
Result<> singleStream(TransferHost& e, const Context& ctx, const JobPtr& job, Body& body, OutputFile& file,
                      std::int64_t length, StreamKeeps keeps = {}) {
  {
    std::lock_guard lk(e.mu);
    job->Lanes = 1;
    job->Target = 1;
    job->Phase = kSingleStream;
  }
  std::int64_t offset = 0;
  Writeback writeback(0);
  for (;;) {
    ReadResult got = body.view(kWriteBlock);
    got.n = writeNow(offset, got.n, got.failed());
    if (got.n > 0) {
      std::string_view bytes(got.data, got.n);
      if (auto w = file.writeAt(offset, bytes); !w) return fail(workFileFailure(w.error()));
      if (keeps.hash) keeps.hash->update(bytes);
      body.consume(got.n);
      offset += static_cast<std::int64_t>(got.n);
      writeback.wrote(file, offset);
      if (e.limiter) e.limiter->wait(ctx, static_cast<std::int64_t>(got.n));
      std::lock_guard lk(e.mu);
      job->Done += static_cast<std::int64_t>(got.n);
      if (keeps.part) job->Parts.front().Pos = offset;
    }
    if (got.end) break;
    if (got.failed()) return fail(got.err);
  }
  std::lock_guard lk(e.mu);
  if (length >= 0 && length != job->Done) return fail("unexpected EOF");
  return {};
}

}  // namespace

std::string payloadPath(const TransferHost& e, const Job& job) { return e.jobDir(job.ID) + "/payload.part"; }

Result<> download(TransferHost& e, const Context& ctx, const JobPtr& job, int connections) {
  std::string path = payloadPath(e, *job);
  Result<> first = downloadAttempt(e, ctx, job, connections, true, path, true);
  if (first || !ofKind(first.error(), ErrorKind::noRanges) || ctx.stopped()) return first;
  {
    std::lock_guard lk(e.mu);
    job->Phase = kRetryingAsOne;
    job->Target = 1;
  }
  return downloadAttempt(e, ctx, job, 1, false, path, true);
}

Result<> downloadAttempt(TransferHost& e, const Context& ctx, const JobPtr& job, int connections, bool ranged,
                         const std::string& path, bool direct) {
  bool fresh;
  {
    std::lock_guard lk(e.mu);
    fresh = job->Parts.empty();  // no range of an earlier run to resume
  }
  // The first request of a file job's fresh download asks for the first kFirstAnswer bytes, any
  // other ranged attempt's for the first byte.
  std::int64_t asked = !ranged ? 0 : direct && fresh ? kFirstAnswer : 1;
  auto probe = get(e, ctx, *job, 0, asked, "");
  if (!probe) return fail(probe.error());
  Response response = std::move(*probe);  // its body is closed when the attempt ends
  std::string validator = stamp(response);
  std::int64_t size = totalSize(response);
  bool rangedMode = ranged && size > 0 && matches(response, 0, std::min(asked, size), size) && !validator.empty();
  // The answer is the whole file: its body is the download's one stream, ranged records or not.
  bool whole = asked > 1 && size > 0 && size <= asked && matches(response, 0, size, size);

  if (response.status == 206 && !whole) closeProbe(response);
  if (!ranged && response.status != 200) return fail(errChanged);
  if (!rangedMode && !whole && response.status != 200) {
    auto plain = get(e, ctx, *job, 0, 0, "");
    if (!plain) return fail(plain.error());
    if (plain->status != 200) return fail(sentence::unexpectedPartialFile);
    response = std::move(*plain);
  }
  if (!rangedMode && !whole) size = response.length >= 1 ? response.length : 0;
  if (direct && webPage(response, *job)) return fail(sentence::linkOpensWebPage);

  auto opened = OutputFile::open(path);
  if (!opened) return fail(opened.error());
  std::shared_ptr<OutputFile> file = std::move(*opened);
  auto existing = file->size();
  if (!existing) return fail(existing.error());

  FileRecord record(e, job);
  bool verify, resume;
  {
    std::lock_guard lk(e.mu);
    verify = !job->Expect.empty() || !e.state.SkipVerify;
    if (direct)
      if (auto name = dispositionName(response.header("Content-Disposition"))) job->Name = clean(*name);
    resume = rangedMode && validator == job->Validator && size == job->Size && !job->Parts.empty() &&
             *existing == size;
    if (!resume) {
      job->Done = 0;
      job->mutableRun().prev = 0;
      job->Parts.clear();
      job->Validator.clear();
      job->Size = size;
    }
  }
  if (!resume) {
    // Cut and sized outside the engine lock: on a busy disk these wait for the file system's
    // commits, and everything else waits on the lock. The record already says nothing is kept.
    if (auto cut = file->truncate(0); !cut) return cut;
    if (rangedMode)
      if (auto grown = file->allocate(size); !grown) return grown;
  }
  {
    std::lock_guard lk(e.mu);
    if (!resume && rangedMode) {
      job->Validator = validator;
      job->Parts = {Part{.Start = 0, .Pos = 0, .End = size}};
    }
    job->Protocol = response.protocol;
    job->mutableRun().file = file;
  }

  // Declared before the transfer so that they outlive finish, which takes their digest.
  std::optional<PrefixHash> early;
  std::optional<Sha256> arriving;  // a whole answer's bytes, hashed as they are written
  std::optional<Digest> known;
  if (direct && verify && whole) arriving.emplace();
  if (direct && verify && !whole)
    early.emplace(
        [&e, job, rangedMode] {
          std::vector<Part> parts;
          std::int64_t done;
          {
            std::lock_guard lk(e.mu);
            if (rangedMode) parts = job->Parts;
            done = job->Done;
          }
          return finishedPrefix(std::move(parts), rangedMode, done);  // sorted outside the lock
        },
        path);
  Result<> moved;
  if (whole) {
    // A file of at most kFirstAnswer bytes is written by this thread, without a flush of its own
    // on the way: the flush before finishing has at most that much to do.
    Sha256* hash = arriving && arriving->ready() ? &*arriving : nullptr;
    moved = singleStream(e, ctx, job, *response.body, *file, response.length, {.part = rangedMode, .hash = hash});
    if (moved && hash) known = finishedDigest(*hash, size);
    // A body that breaks off is a stream that failed: with ranged records the segmented download
    // fetches the rest, with the retries it gives every stream, and finishing hashes the file.
    if (!moved && rangedMode && !ctx.stopped() && !isWorkFileFailure(moved.error())) {
      (void)response.body->close();
      PeriodicFlush flushing(file, kFlushEvery);
      prepareSources(e, ctx, job, validator, size);
      moved = parallel(e, ctx, job, file, connections);
    }
  } else {
    PeriodicFlush flushing(file, kFlushEvery);
    if (rangedMode) {
      prepareSources(e, ctx, job, validator, size);
      // The digest computed on the way keeps up only with a file finished from its start.
      moved = parallel(e, ctx, job, file, connections, early ? Order::fromFront : Order::spread);
    } else {
      moved = singleStream(e, ctx, job, *response.body, *file, response.length);
    }
  }
  // A save flushes only the files still recorded, so an attempt that ended early (paused, stopped,
  // failed) flushes its own before the record goes: the progress saved afterwards must not claim
  // bytes that are not on disk. Its own reason says more than a flush that failed after it.
  auto flushed = file->flush();
  if (!moved) return moved;
  if (!flushed) return flushed;
  record.clear();
  if (auto closed = file->close(); !closed) return closed;
  if (!direct) return {};
  std::string name;
  {
    std::lock_guard lk(e.mu);
    name = job->Name;
  }
  return finish(e, ctx, job, path, name, early ? &*early : nullptr, known ? &*known : nullptr);
}

}  // namespace marvolin
