// The dashboard files, compiled into the program and served from memory.
#pragma once

#include <span>
#include <string_view>

namespace marvolin {

struct WebFile {
  std::string_view name;  // "index.html", "app.js", ...
  std::string_view content;
  std::string_view contentType;  // "text/html; charset=utf-8", ...
};

// The embedded file of that name, or nullptr.
const WebFile* webFile(std::string_view name);
std::span<const WebFile> webFiles();

}  // namespace marvolin
