#include "web/web_files.h"

namespace marvolin {

// Generated at build time from the files of this folder (embed.cmake).
extern const WebFile embeddedWebFiles[];
extern const std::size_t embeddedWebFileCount;

std::span<const WebFile> webFiles() { return {embeddedWebFiles, embeddedWebFileCount}; }

const WebFile* webFile(std::string_view name) {
  for (const WebFile& f : webFiles())
    if (f.name == name) return &f;
  return nullptr;
}

}  // namespace marvolin
