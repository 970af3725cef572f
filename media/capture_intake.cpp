// "/api/import": the checks and bookkeeping around one piece of a browser capture. The engine
// lock is held for the checks and released while the body is copied.
#include "media/capture_intake.h"

#include <charconv>
#include <limits>
#include <mutex>
#include <optional>

#include "base/clock.h"
#include "base/json_writer.h"
#include "platform/random.h"
#include "base/text.h"
#include "base/utf8.h"
#include "model/names.h"
#include "engine/scheduler.h"
#include "engine/store.h"
#include "platform/file.h"

namespace marvolin {

namespace {

constexpr std::size_t capturesAtOnce = 4;
constexpr std::size_t nameBytesRead = 400;
constexpr std::size_t nameBytesKept = 150;

const char* const tooLarge = "Captures larger than 20 GB are not supported.";
const char* const stoppedAnswer = "This capture was stopped in Marvolin.";
const char* const stillWorking = "Marvolin is still working on this capture.";

// A decimal integer with an optional sign; values beyond 64 bits are clamped to the nearest end
// and marked in `clamped`.
std::optional<std::int64_t> parseInteger(std::string_view text, bool* clamped = nullptr) {
  bool negative = !text.empty() && text.front() == '-';
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t magnitude = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
  if (end != text.data() + text.size() && ec != std::errc::result_out_of_range) return std::nullopt;
  for (char c : text)
    if (c < '0' || c > '9') return std::nullopt;
  constexpr auto most = std::numeric_limits<std::int64_t>::max();
  if (ec == std::errc::result_out_of_range || magnitude > static_cast<std::uint64_t>(most)) {
    if (clamped) *clamped = true;
    return negative ? std::numeric_limits<std::int64_t>::min() : most;
  }
  auto value = static_cast<std::int64_t>(magnitude);
  return negative ? -value : value;
}

std::string captureName(std::string_view sent) {
  std::string name = clean(trimSpace(sent).substr(0, nameBytesRead));
  if (name.size() > nameBytesKept) name = std::string(trimSpace(wholeCharacterPrefix(name, nameBytesKept)));
  if (name.empty() || name == "download") return "Video from Chrome";
  return name;
}

std::string sizeAnswer(std::int64_t size) {
  JsonWriter w;
  w.beginObject();
  w.key("Size");
  w.number(size);
  w.endObject();
  return w.take();
}

JobPtr captureJob(Engine& e, const std::string& name, const Context& ctx) {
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
  job->mutableRun().cancel = [ctx] { ctx.stop(); };
  return job;
}

std::size_t capturesReceiving(const Engine& e) {
  std::size_t n = 0;
  for (const auto& [id, capture] : e.captures)
    if (!capture->done) ++n;
  return n;
}

// A new capture for a first piece, entered in the engine and the queue; answers the refusal
// itself and returns nothing when it cannot be made.
std::shared_ptr<Capture> startCapture(Engine& e, HttpResponse& res, const std::string& id,
                                      std::int64_t offset, const std::string& name) {
  if (offset != 0) {
    res.text(410, "This capture is no longer in Marvolin. Send it again.");
    return nullptr;
  }
  if (capturesReceiving(e) >= capturesAtOnce) {
    res.text(429, "Marvolin is already receiving several videos from Chrome. Try again when they finish.");
    return nullptr;
  }
  auto capture = std::make_shared<Capture>();
  capture->job = captureJob(e, name, capture->ctx);
  if (!makeDirs(e.jobDir(capture->job->ID), 0700)) {
    capture->ctx.stop();
    res.text(507, "Marvolin cannot write its temporary folder.");
    return nullptr;
  }
  capture->id = id;
  capture->name = name;
  capture->last = unixMillis(e.now());
  e.captures[id] = capture;
  e.state.Jobs.insert(e.state.Jobs.begin(), capture->job);
  save(e);
  return capture;
}

// Settles a piece that has been copied; the engine lock is held.
void answerPiece(Engine& e, HttpResponse& res, const std::shared_ptr<Capture>& capture,
                 const CaptureTrack& track, const PieceOutcome& piece) {
  capture->busy = false;
  capture->last = unixMillis(e.now());
  if (capture->ctx.stopped()) {
    dropCapture(e, capture, captureStopped);
    return res.text(410, stoppedAnswer);
  }
  if (is(piece.error, errCaptureLimit())) {
    dropCapture(e, capture, "The capture is larger than 20 GB, which Marvolin does not accept from Chrome.");
    return res.text(413, tooLarge);
  }
  if (!piece.error.empty())
    return res.text(400,
                    "The upload was interrupted after " + std::to_string(piece.stored) + " bytes. Retry.");
  res.json(sizeAnswer(track.size));
}

}  // namespace

void receive(Engine& e, HttpResponse& res, const HttpRequest& req, const std::string& id,
             const PieceQuery& query) {
  if (query.track != "video" && query.track != "audio") return res.text(400, "Track must be video or audio.");
  std::string mime(trimSpace(query.mime));
  if (!validCaptureMime(mime))
    return res.text(415, "This player uses a media format Marvolin cannot save yet.");
  bool offsetClamped = false;
  auto offset = parseInteger(query.offset, &offsetClamped);
  if (!offset || offsetClamped || *offset < 0) return res.text(400, "Invalid offset.");
  std::int64_t total = parseInteger(query.total).value_or(0);
  if (total < 0 || total > captureMaxBytes) return res.text(413, tooLarge);
  std::string name = captureName(query.name);

  std::unique_lock lk(e.mu);
  std::shared_ptr<Capture> capture;
  if (auto found = e.captures.find(id); found != e.captures.end()) {
    capture = found->second;
  } else if (!(capture = startCapture(e, res, id, *offset, name))) {
    return;
  }
  if (capture->ctx.stopped()) {
    dropCapture(e, capture, captureStopped);
    return res.text(410, stoppedAnswer);
  }
  if (capture->busy || capture->done) return res.text(409, stillWorking);
  auto [slot, added] = capture->tracks.try_emplace(query.track);
  CaptureTrack& track = slot->second;
  if (added) {
    track.Mime = mime;
    track.path = e.jobDir(capture->job->ID) + "/" + query.track + ".part";
  } else if (track.Mime != mime) {
    return res.text(400, "The track format changed during the upload. Send the capture again.");
  }
  if (*offset != track.size) {
    res.json(sizeAnswer(track.size));
    res.status = 409;
    return;
  }
  std::int64_t allowance = captureMaxBytes;
  for (const auto& [trackName, t] : capture->tracks) allowance -= t.size;
  if (total > 0) capture->job->Size = std::max(capture->job->Size, total);
  capture->busy = true;
  capture->last = unixMillis(e.now());
  lk.unlock();

  PieceOutcome piece = capturePiece(e, capture->ctx, req, *capture, track, *offset, allowance);

  lk.lock();
  answerPiece(e, res, capture, track, piece);
}

}  // namespace marvolin
