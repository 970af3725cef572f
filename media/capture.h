// A browser capture in progress ("Save as it plays"): the media that the Chrome extension
// records while a page plays arrives in pieces, one byte stream per track, and is joined into one
// file when the extension declares it complete. Captures live in memory only.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "base/context.h"
#include "model/records.h"

namespace marvolin {

// One track of a capture: its bytes so far in the track file of the job's work folder.
struct CaptureTrack {
  std::string Mime;       // media type of the track's first piece, trimmed, parameters kept
  std::string path;       // the track's name followed by ".part", in the job's work folder
  std::int64_t size = 0;  // bytes stored so far; also the offset the next piece must name
};

// One capture, guarded by the engine lock.
struct Capture {
  std::string id;                              // capture identifier chosen by the extension
  JobPtr job;                                  // the queue entry made for the capture
  std::string name;                            // display name taken from the first piece
  std::map<std::string, CaptureTrack> tracks;  // "video" and/or "audio"
  Context ctx;            // ends with the job's stop function, or when the capture is dropped
  bool busy = false;      // a piece is being written now
  bool done = false;      // the end request was accepted: assembly runs and no more pieces are taken
  std::int64_t last = 0;  // last activity (Unix ms): creation, a piece's start or end, each chunk
};

// What a capture request gets back: a status with a message for the user, or with a JSON value.
struct CaptureAnswer {
  int status = 200;
  std::string body;  // the message, or the JSON value when `json` is set
  bool json = false;
};

inline CaptureAnswer captureRefusal(int status, std::string message) {
  return {status, std::move(message), false};
}
inline CaptureAnswer captureValue(std::string value, int status = 200) {
  return {status, std::move(value), true};
}

inline constexpr std::int64_t captureMaxBytes = 20LL * 1024 * 1024 * 1024;  // all tracks together

// The extension that a single track of this media type gets; "" for a type a capture may not carry.
std::string mimeExt(std::string_view base);
// The media type without parameters: the part before the first ";", trimmed, in lower case.
std::string mimeBase(std::string_view mime);
// At most 200 printable ASCII bytes whose base type a capture may carry.
bool validCaptureMime(std::string_view mime);
// The "codecs" parameter of a media type, unquoted and in lower case; "" when there is none.
std::string mimeCodecs(std::string_view mime);
// The container for a joined video and audio track: ".mp4", ".webm", else ".mkv".
std::string joinedExt(std::string_view videoMime, std::string_view audioMime);

}  // namespace marvolin
