#include "transfer/download.h"

#include <charconv>

#include <optional>

#include "base/number.h"
#include "model/names.h"
#include "model/sentences.h"
#include "platform/file.h"
#include "transfer/disposition.h"
#include "transfer/errors.h"
#include "transfer/fetch.h"
#include "transfer/finish.h"
#include "transfer/limiter.h"
#include "transfer/parallel.h"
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

// The total size in a first-byte answer's "Content-Range" ("bytes 0-0/SIZE"), 0 when there is none.
std::int64_t totalSize(const Response& probe) {
  std::string range = probe.header("Content-Range");
  std::string_view rest = range;
  if (range.starts_with("bytes 0-0/")) rest.remove_prefix(10);
  return parseNumber<std::int64_t>(rest).value_or(0);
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

// One stream from the start of the body into the file; `length` is the announced body length.
Result<> singleStream(TransferHost& e, const Context& ctx, const JobPtr& job, Body& body, OutputFile& file,
                      std::int64_t length) {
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
      if (auto w = file.writeAt(offset, std::string_view(got.data, got.n)); !w) return w;
      body.consume(got.n);
      offset += static_cast<std::int64_t>(got.n);
      writeback.wrote(file, offset);
      if (e.limiter) e.limiter->wait(ctx, static_cast<std::int64_t>(got.n));
      std::lock_guard lk(e.mu);
      job->Done += static_cast<std::int64_t>(got.n);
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
  auto probe = get(e, ctx, *job, 0, ranged ? 1 : 0, "");
  if (!probe) return fail(probe.error());
  Response response = std::move(*probe);  // its body is closed when the attempt ends
  std::string validator = stamp(response);
  std::int64_t size = totalSize(response);
  bool rangedMode = ranged && size > 0 && matches(response, 0, 1, size) && !validator.empty();

  if (response.status == 206) closeProbe(response);
  if (!ranged && response.status != 200) return fail(errChanged);
  if (!rangedMode && response.status != 200) {
    auto plain = get(e, ctx, *job, 0, 0, "");
    if (!plain) return fail(plain.error());
    if (plain->status != 200) return fail(sentence::unexpectedPartialFile);
    response = std::move(*plain);
  }
  if (!rangedMode) size = response.length >= 1 ? response.length : 0;
  if (direct && webPage(response, *job)) return fail(sentence::linkOpensWebPage);

  auto opened = OutputFile::open(path);
  if (!opened) return fail(opened.error());
  std::shared_ptr<OutputFile> file = std::move(*opened);
  auto existing = file->size();
  if (!existing) return fail(existing.error());

  FileRecord record(e, job);
  bool verify;
  {
    std::lock_guard lk(e.mu);
    verify = !job->Expect.empty() || !e.state.SkipVerify;
    if (direct)
      if (auto name = dispositionName(response.header("Content-Disposition"))) job->Name = clean(*name);
    bool resume = rangedMode && validator == job->Validator && size == job->Size && !job->Parts.empty() &&
                  *existing == size;
    if (!resume) {
      job->Done = 0;
      job->mutableRun().prev = 0;
      job->Parts.clear();
      job->Validator.clear();
      job->Size = size;
      if (auto cut = file->truncate(0); !cut) return cut;
      if (rangedMode) {
        if (auto grown = file->allocate(size); !grown) return grown;
        job->Validator = validator;
        job->Parts = {Part{.Start = 0, .Pos = 0, .End = size}};
      }
    }
    job->Protocol = response.protocol;
    job->mutableRun().file = file;
  }

  // Declared before the transfer so that it outlives finish, which takes its digest.
  std::optional<PrefixHash> early;
  if (direct && verify)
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
  {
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
  return finish(e, ctx, job, path, name, early ? &*early : nullptr);
}

}  // namespace marvolin
