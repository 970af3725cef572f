// A standard answer with a file's content: byte ranges ("Range", "If-Range") and conditional
// requests ("If-Modified-Since", "If-Unmodified-Since", "If-Match", "If-None-Match") judged
// against the file's modification time, with "Content-Length" and "Last-Modified".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "api/http_message.h"

namespace marvolin {

struct FileFacts {
  FileHandle file;  // open for reading; the size and time below are its own
  std::int64_t size = 0;
  std::int64_t modified = 0;  // Unix seconds
};

// Fills `res` for a GET of `file`, handing it the open file when there are bytes to send; the
// server streams the chosen bytes after the headers.
void serveContent(const HttpRequest& req, HttpResponse& res, FileFacts file);

// "Sun, 06 Nov 1994 08:49:37 GMT" for Unix seconds.
std::string httpDate(std::int64_t seconds);

}  // namespace marvolin
