// The part of the media tool's JSON description that the fast path reads; every other key is
// ignored.
#pragma once

#include <concepts>
#include <map>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/error.h"

namespace marvolin {

// One format as a file of its own.
struct MediaTrack {
  std::string URL;       // direct address
  std::string Ext;       // extension without the dot
  std::string Protocol;  // how the tool would fetch it: only "http" and "https" are plain files
  std::string FormatID;
  std::string Vcodec;  // "none" for audio only
  std::map<std::string, std::string> Headers;  // request headers the address needs

  bool audioOnly() const { return Vcodec == "none"; }
};

template <class V, class T>
  requires std::same_as<std::remove_const_t<T>, MediaTrack>
void describe(V&& v, T& t) {
  v("url", t.URL);
  v("ext", t.Ext);
  v("protocol", t.Protocol);
  v("format_id", t.FormatID);
  v("vcodec", t.Vcodec);
  v("http_headers", t.Headers);
}

// One download of the description: a single file (no `Tracks`), or formats to be joined.
struct MediaDownload {
  MediaTrack file;        // the entry's own fields, when it is one file
  std::string Filename;   // its last element names the result
  std::vector<MediaTrack> Tracks;
};

template <class V, class D>
  requires std::same_as<std::remove_const_t<D>, MediaDownload>
void describe(V&& v, D& d) {
  describe(v, d.file);
  v("filename", d.Filename);
  v("requested_formats", d.Tracks);
}

struct MediaInfo {
  std::vector<MediaDownload> Downloads;
};

template <class V, class I>
  requires std::same_as<std::remove_const_t<I>, MediaInfo>
void describe(V&& v, I& i) {
  v("requested_downloads", i.Downloads);
}

// The description as the tool printed it; an error when it is not JSON of this shape.
Result<MediaInfo> parseMediaInfo(std::string_view json);

}  // namespace marvolin
