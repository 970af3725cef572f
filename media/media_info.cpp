#include "media/media_info.h"

#include "base/json_reader.h"

namespace marvolin {

Result<MediaInfo> parseMediaInfo(std::string_view json) {
  auto parsed = parseJson(json);
  if (!parsed) return fail(parsed.error());
  MediaInfo info;
  if (auto r = readValue(*parsed, info); !r) return fail(r.error());
  return info;
}

}  // namespace marvolin
