// "/api/import": the checks and bookkeeping around one piece of a browser capture. The engine
// lock is held for the checks and released while the body is copied.
#include "media/capture_intake.h"

#include <limits>
#include <mutex>
#include <optional>

#include "base/clock.h"
#include "base/json_writer.h"
#include "base/number.h"
#include "base/text.h"
#include "base/utf8.h"
#include "model/names.h"
#include "model/sentences.h"
#include "platform/file.h"
#include "platform/random.h"

namespace marvolin {

namespace {

constexpr std::size_t capturesAtOnce = 4;
// Applied before cleaning, so a huge name costs little; the shorter limit below applies to the
// cleaned name.
constexpr std::size_t nameBytesRead = 400;
constexpr std::size_t nameBytesKept = 150;

// A decimal integer with an optional sign; values beyond 64 bits are clamped to the nearest end
// and marked in `clamped`.
std::optional<std::int64_t> parseInteger(std::string_view text, bool* clamped = nullptr) {
  // The sign is taken off first and the digits are read unsigned. Empty text or a lone sign gives
  // nothing, and "+5" gives 5.
  bool negative = !text.empty() && text.front() == '-';
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  for (char c : text)
    if (c < '0' || c > '9') return std::nullopt;
  auto magnitude = parseNumber<std::uint64_t>(text);  // digits alone: none only when past 64 bits
  constexpr auto most = std::numeric_limits<std::int64_t>::max();
  // "9223372036854775808" is one past the top: it comes back as the largest value and is marked.
  // The same digits after a minus sign give the smallest value, marked as well.
  if (!magnitude || *magnitude > static_cast<std::uint64_t>(most)) {
    if (clamped) *clamped = true;
    return negative ? std::numeric_limits<std::int64_t>::min() : most;
  }
  auto value = static_cast<std::int64_t>(*magnitude);
  return negative ? -value : value;
}

// Cutting to 150 bytes can leave a space at the new end, hence the second trim. A name that ends
// up empty or as plain "download" says nothing about the video and is replaced.
std::string captureName(std::string_view sent) {
  std::string name = clean(trimSpace(sent).substr(0, nameBytesRead));
  if (name.size() > nameBytesKept) name = std::string(trimSpace(wholeCharacterPrefix(name, nameBytesKept)));
  if (name.empty() || name == "download") return "Video from Chrome";
  return name;
}

// Gives {"Size":1000} for a track holding 1000 bytes, which is the offset its next piece must
// name. Both an accepted piece and one at the wrong offset are answered with it.
std::string sizeAnswer(std::int64_t size) {
  JsonWriter w;
  w.beginObject();
  w.key("Size");
  w.number(size);
  w.endObject();
  return w.take();
}

JobPtr captureJob(MediaHost& e, const std::string& name, const Context& ctx) {
  auto job = std::make_shared<Job>();
  job->ID = random(12);
  job->Name = name;
  job->Mode = mode::video;
  job->Host = "Chrome";
  job->Quality = "best";
  job->Status = status::running;
  job->Phase = "Receiving from Chrome";
  job->Source = source::chromeCapture;
  job->Protocol = "Chrome";
  job->Created = unixMillis(e.now());
  // Holds the context and not the capture: the capture owns the job, so a job owning the capture
  // in turn would keep both alive for good.
  job->mutableRun().cancel = [ctx] { ctx.stop(); };
  return job;
}

// Captures being assembled no longer take pieces and so leave their place free for a new one.
std::size_t capturesReceiving(const MediaHost& e) {
  std::size_t n = 0;
  for (const auto& [id, capture] : e.captures)
    if (!capture->done) ++n;
  return n;
}

// A new capture for a first piece, entered in the engine and the queue; sets the refusal in
// `refused` and returns nothing when it cannot be made.
std::shared_ptr<Capture> startCapture(MediaHost& e, CaptureAnswer& refused, const std::string& id,
                                      std::int64_t offset, const std::string& name) {
  // A later piece of an unknown capture has lost the bytes before it, for instance after a
  // restart, as captures live in memory only.
  if (offset != 0) {
    refused = captureRefusal(410, sentence::captureGone);
    return nullptr;
  }
  if (capturesReceiving(e) >= capturesAtOnce) {
    refused = captureRefusal(429, sentence::tooManyCaptures);
    return nullptr;
  }
  auto capture = std::make_shared<Capture>();
  capture->job = captureJob(e, name, capture->ctx);
  // The folder is made before the capture is entered anywhere, so a failure here leaves neither a
  // capture nor a queue entry behind.
  if (!makeDirs(e.jobDir(capture->job->ID), 0700)) {
    capture->ctx.stop();
    refused = captureRefusal(507, sentence::cannotWriteTemporaryFolder);
    return nullptr;
  }
  capture->id = id;
  capture->name = name;
  capture->last = unixMillis(e.now());
  e.captures[id] = capture;
  e.state.Jobs.insert(e.state.Jobs.begin(), capture->job);
  e.queue.save();
  return capture;
}

// Settles a piece that has been copied; the engine lock is held.
CaptureAnswer answerPiece(MediaHost& e, const std::shared_ptr<Capture>& capture, const CaptureTrack& track,
                          const PieceOutcome& piece) {
  // Cleared before any of the answers below, or an interrupted piece would block its own retry
  // with 409.
  capture->busy = false;
  capture->last = unixMillis(e.now());
  // Looked at before the piece's error, because a stop during the copy settles the capture
  // whatever the copy reported.
  if (capture->ctx.stopped()) {
    dropCapture(e, capture, sentence::captureStopped);
    return captureRefusal(410, sentence::stoppedAnswer);
  }
  if (ofKind(piece.error, ErrorKind::tooLarge)) {
    dropCapture(e, capture, sentence::captureTooLargeForChrome);
    return captureRefusal(413, sentence::tooLarge);
  }
  // The capture stays, unlike in the cases above, so the extension can go on from what is stored.
  if (!piece.error.empty())
    return captureRefusal(
        400, "The upload was interrupted after " + std::to_string(piece.stored) + " bytes. Retry.");
  return captureValue(sizeAnswer(track.size));
}

}  // namespace

CaptureAnswer receive(MediaHost& e, PieceBody& body, const std::string& id, const PieceQuery& query) {
  if (query.track != "video" && query.track != "audio") return captureRefusal(400, sentence::trackKind);
  std::string mime(trimSpace(query.mime));
  if (!validCaptureMime(mime)) return captureRefusal(415, sentence::unsupportedMediaFormat);
  bool offsetClamped = false;
  auto offset = parseInteger(query.offset, &offsetClamped);
  // A clamped offset is not the number that was sent, so it is refused and never compared with the
  // track's size.
  if (!offset || offsetClamped || *offset < 0) return captureRefusal(400, sentence::invalidOffset);
  // A missing or unreadable total counts as 0, meaning none announced. Clamping needs no check
  // here: either end falls outside the range tested next.
  std::int64_t total = parseInteger(query.total).value_or(0);
  if (total < 0 || total > captureMaxBytes) return captureRefusal(413, sentence::tooLarge);
  std::string name = captureName(query.name);

  std::unique_lock lk(e.mu);
  std::shared_ptr<Capture> capture;
  if (auto found = e.captures.find(id); found != e.captures.end()) {
    capture = found->second;
  } else if (CaptureAnswer refused; !(capture = startCapture(e, refused, id, *offset, name))) {
    return refused;
  }
  if (capture->ctx.stopped()) {
    dropCapture(e, capture, sentence::captureStopped);
    return captureRefusal(410, sentence::stoppedAnswer);
  }
  if (capture->busy || capture->done) return captureRefusal(409, sentence::stillWorking);
  // Finds the track or enters an empty one. The reference stays good while the lock is released,
  // as a std::map does not move its entries.
  auto [slot, added] = capture->tracks.try_emplace(query.track);
  CaptureTrack& track = slot->second;
  if (added) {
    track.Mime = mime;
    track.path = e.jobDir(capture->job->ID) + "/" + query.track + ".part";
  } else if (track.Mime != mime) {
    // Pieces of one track are a single byte stream, so a change of format midway cannot be
    // appended.
    return captureRefusal(400, sentence::trackFormatChanged);
  }
  // Nothing is written at a wrong offset. If the answer to a stored piece was lost and offset 500
  // is sent again while the track holds 1000, the 409 carries 1000 and the sender can skip ahead.
  if (*offset != track.size) return captureValue(sizeAnswer(track.size), 409);
  // What the whole capture may still take: with 15 GiB of video and 1 GiB of audio stored, 4 of
  // the 20 GiB are left for this piece.
  std::int64_t allowance = captureMaxBytes;
  for (const auto& [trackName, t] : capture->tracks) allowance -= t.size;
  // Each piece may announce a total; the largest one stands, so the size shown never shrinks.
  if (total > 0) capture->job->Size = std::max(capture->job->Size, total);
  // Must be set before the lock is released: it alone keeps a second piece or the end request off
  // this track during the copy.
  capture->busy = true;
  capture->last = unixMillis(e.now());
  lk.unlock();

  PieceOutcome piece = capturePiece(e, capture->ctx, body, *capture, track, *offset, allowance);

  // The capture may have been stopped meanwhile, so answerPiece looks at its context again under
  // the lock.
  lk.lock();
  return answerPiece(e, capture, track, piece);
}

}  // namespace marvolin
