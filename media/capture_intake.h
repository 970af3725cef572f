// The intake of browser captures: each piece of a track is appended to the track's file in the
// job's work folder, strictly one piece at a time per capture, while the capture shows in the
// queue as a running video job; captures that were stopped or went quiet are dropped.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "base/context.h"
#include "base/error.h"
#include "media/media_host.h"
#include "media/capture.h"

namespace marvolin {

// The query parameters of one piece, each its first value as sent ("" when missing).
struct PieceQuery {
  std::string track;   // "video" or "audio"
  std::string mime;    // the track's media type
  std::string offset;  // where the piece starts in its track
  std::string total;   // the size the extension expects, 0 or missing when unknown
  std::string name;    // the page's title or a file name; only the first piece's counts
};

// The bytes of one piece as they arrive from the extension.
class PieceBody {
 public:
  virtual ~PieceBody() = default;
  // Up to `max` bytes into `out`; 0 once the piece has ended. Fails when no byte came within
  // `wait`, the sender went away or the body was interrupted.
  virtual Result<std::size_t> read(char* out, std::size_t max, std::chrono::seconds wait) = 0;
  // Ends a read in progress, and every later one, from any thread.
  virtual void interrupt() = 0;
};

// A piece whose bytes all came with the request, before the intake was called.
class WholePieceBody final : public PieceBody {
 public:
  explicit WholePieceBody(std::string_view bytes) : bytes_(bytes) {}
  Result<std::size_t> read(char* out, std::size_t max, std::chrono::seconds wait) override;
  void interrupt() override {}

 private:
  std::string_view bytes_;
  std::size_t used_ = 0;
};

// "/api/import": stores one piece of capture `id` from `body` and says what to answer.
// Called without the engine lock; `id` has been checked to be a plain capture identifier.
CaptureAnswer receive(MediaHost& e, PieceBody& body, const std::string& id, const PieceQuery& query);

// What one piece left behind: the bytes stored, and why it ended early (empty on success).
struct PieceOutcome {
  std::int64_t stored = 0;
  Error error;
};

// The body of `req` ran past the bytes the capture may still take; of ErrorKind::tooLarge.
const Error& errCaptureLimit();

// Copies `body` into `track`'s file from `offset` on, taking at most `allowance`
// bytes, until the body ends or `ctx` stops. Counts every chunk into the track and the job under
// the engine lock, which the caller does not hold.
PieceOutcome capturePiece(MediaHost& e, const Context& ctx, PieceBody& body, Capture& capture,
                          CaptureTrack& track, std::int64_t offset, std::int64_t allowance);

// The end of a capture's job, whatever its outcome: the capture leaves the engine, its stop
// context ends, and the job keeps no stop function and no figures of a run. The caller holds the
// engine lock and sets the job's status, then schedules and saves.
void endCapture(MediaHost& e, const std::shared_ptr<Capture>& capture);

// Fails the capture's job with `message`, removes its work folder and forgets the capture.
// The caller holds the engine lock.
void dropCapture(MediaHost& e, const std::shared_ptr<Capture>& capture, const std::string& message);

// The tick's sweep: drops captures that were stopped or received nothing for 15 minutes, unless
// a piece is being written or assembly runs. The caller holds the engine lock.
void sweepCaptures(MediaHost& e);

}  // namespace marvolin
