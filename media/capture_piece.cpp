// One piece of a captured track, copied from the request body into the track file chunk by chunk,
// the engine lock taken only to count each chunk.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "base/clock.h"
#include "media/capture_intake.h"
#include "platform/file.h"

namespace marvolin {

namespace {

constexpr std::size_t chunkBytes = 1024 * 1024;
constexpr std::chrono::seconds readWait{60};

// Ends the read in progress when the capture stops, until the piece lets go of its body: a stop
// may run its callbacks just as the piece ends, and the body must not be touched after that.
class BodyWaker {
 public:
  explicit BodyWaker(PieceBody* body) : body_(body) {}
  void wake() {
    std::lock_guard lk(mu_);
    if (body_) body_->interrupt();
  }
  void release() {
    std::lock_guard lk(mu_);
    body_ = nullptr;
  }

 private:
  std::mutex mu_;
  PieceBody* body_;
};

// Adds one written chunk to the track and the job.
void count(MediaHost& e, Capture& capture, CaptureTrack& track, std::int64_t bytes) {
  std::lock_guard lk(e.mu);
  Job& job = *capture.job;
  track.size += bytes;
  job.Done += bytes;
  if (job.Size > 0 && job.Size < job.Done) job.Size = job.Done;
  capture.last = unixMillis(e.now());
}

PieceOutcome copyBody(MediaHost& e, const Context& ctx, PieceBody& body, Capture& capture,
                      CaptureTrack& track, OutputFile& file, std::int64_t offset, std::int64_t allowance) {
  std::vector<char> chunk(chunkBytes);
  PieceOutcome out;
  std::int64_t left = std::max<std::int64_t>(allowance, 0);
  while (!ctx.stopped()) {
    // One byte more than the allowance tells a body that goes on past it from one that ends there.
    std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(chunkBytes, left + 1));
    auto got = body.read(chunk.data(), want, readWait);
    if (!got) {
      out.error = got.error();
      return out;
    }
    if (*got == 0) {
      if (auto flushed = file.flush(); !flushed) out.error = flushed.error();
      return out;
    }
    auto n = static_cast<std::int64_t>(*got);
    bool over = n > left;
    n = std::min(n, left);
    if (n > 0) {
      if (auto written = file.writeAt(offset + out.stored, std::string_view(chunk.data(), n)); !written) {
        out.error = written.error();
        return out;
      }
      count(e, capture, track, n);
      out.stored += n;
      left -= n;
    }
    if (over) {
      out.error = errCaptureLimit();
      return out;
    }
  }
  out.error = ctx.reason();
  return out;
}

}  // namespace

Result<std::size_t> WholePieceBody::read(char* out, std::size_t max, std::chrono::seconds) {
  std::size_t n = std::min(max, bytes_.size() - used_);
  std::memcpy(out, bytes_.data() + used_, n);
  used_ += n;
  return n;
}

const Error& errCaptureLimit() {
  static const Error limit =
      Error("The capture is larger than Marvolin accepts.").withKind(ErrorKind::tooLarge);
  return limit;
}

PieceOutcome capturePiece(MediaHost& e, const Context& ctx, PieceBody& body, Capture& capture,
                          CaptureTrack& track, std::int64_t offset, std::int64_t allowance) {
  auto opened = OutputFile::open(track.path);
  if (!opened) return {0, opened.error()};
  OutputFile& file = **opened;
  // Bytes past the stored size are what an earlier broken piece left: the piece replaces them.
  if (auto cut = file.truncate(offset); !cut) return {0, cut.error()};
  // A stop must not wait for a slow sender: it ends the read in progress.
  auto waker = std::make_shared<BodyWaker>(&body);
  Context::CallbackId wake = ctx.onStop([waker] { waker->wake(); });
  PieceOutcome out = copyBody(e, ctx, body, capture, track, file, offset, allowance);
  ctx.removeOnStop(wake);
  waker->release();
  if (auto closed = file.close(); !closed && out.error.empty()) out.error = closed.error();
  if (ctx.stopped()) out.error = ctx.reason();
  return out;
}

}  // namespace marvolin
