// The media types a capture may carry and the file extensions they lead to.
#include <array>
#include <utility>

#include "base/text.h"
#include "media/capture.h"

namespace marvolin {

namespace {

constexpr std::size_t maxMimeBytes = 200;

constexpr std::array<std::pair<std::string_view, std::string_view>, 7> extensions = {{
    {"video/mp4", ".mp4"},
    {"audio/mp4", ".m4a"},
    {"video/webm", ".webm"},
    {"audio/webm", ".webm"},
    {"video/mp2t", ".ts"},
    {"audio/mpeg", ".mp3"},
    {"audio/aac", ".aac"},
}};

bool beginsWithAny(std::string_view s, std::initializer_list<std::string_view> prefixes) {
  for (auto p : prefixes)
    if (s.starts_with(p)) return true;
  return false;
}

std::string_view unquote(std::string_view s) {
  while (!s.empty() && (s.front() == '"' || s.front() == '\'')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == '"' || s.back() == '\'')) s.remove_suffix(1);
  return s;
}

}  // namespace

std::string mimeExt(std::string_view base) {
  for (const auto& [type, ext] : extensions)
    if (type == base) return std::string(ext);
  return {};
}

std::string mimeBase(std::string_view mime) { return toLower(trimSpace(mime.substr(0, mime.find(';')))); }

bool validCaptureMime(std::string_view mime) {
  if (mime.size() > maxMimeBytes) return false;
  // Every byte of a UTF-8 sequence beyond ASCII lies above 126, so a byte check tells the same.
  for (unsigned char c : mime)
    if (c < 32 || c > 126) return false;
  return !mimeExt(mimeBase(mime)).empty();
}

std::string mimeCodecs(std::string_view mime) {
  auto semicolon = mime.find(';');
  if (semicolon == std::string_view::npos) return {};
  for (auto piece : split(mime.substr(semicolon + 1), ';')) {
    auto equals = piece.find('=');
    if (equals == std::string_view::npos) continue;
    if (equalFold(trimSpace(piece.substr(0, equals)), "codecs"))
      return toLower(unquote(trimSpace(piece.substr(equals + 1))));
  }
  return {};
}

std::string joinedExt(std::string_view videoMime, std::string_view audioMime) {
  std::string vc = mimeCodecs(videoMime), ac = mimeCodecs(audioMime);
  if (beginsWithAny(vc, {"avc1", "avc3"}) && beginsWithAny(ac, {"mp4a"})) return ".mp4";
  if (beginsWithAny(vc, {"vp9", "vp09", "vp8", "av01"}) && beginsWithAny(ac, {"opus", "vorbis"}))
    return ".webm";
  return ".mkv";
}

}  // namespace marvolin
