#include "media/video_output.h"

#include "media/tools.h"
#include "model/sentences.h"
#include "platform/file.h"
#include "platform/path.h"

namespace marvolin {

Result<std::string> videoOutput(const std::string& workDir, const std::string& output) {
  std::string path = isAbsolutePath(output) ? output : joinPath(workDir, output);
  if (!sameFile(dirName(path), workDir)) return fail(sentence::videoOutputOutside);
  std::string candidate = joinPath(workDir, baseName(path));
  if (!isPlainName(baseName(path)) || !fileExists(candidate)) return fail(sentence::videoOutputMissing);
  return candidate;
}

}  // namespace marvolin
