/*
 * Builds aria2c's argument list for one torrent run: fixed options, an optional download cap, then
 * the link.
 */
#include "engine/torrent_args.h"

namespace marvolin {

std::vector<std::string> aria2Arguments(const std::string& outDir, std::int64_t rateLimit,
                                        const std::string& url) {
  // parseSummary reads only plain digits, hence "--human-readable=false"; "--seed-time=0" lets
  // aria2c exit after downloading, which torrent() waits for.
  std::vector<std::string> args = {
      "--no-conf",
      "--dir",
      outDir,
      "--seed-time=0",
      "--summary-interval=1",
      "--console-log-level=warn",
      "--human-readable=false",
      "--enable-color=false",
      "--file-allocation=none",
      "--continue=true",
      "--follow-torrent=mem",
      "--bt-save-metadata=false",
      "--bt-stop-timeout=600",
      "--max-overall-upload-limit=256K",
      "--auto-file-renaming=false",
      "--allow-overwrite=true",
  };
  // Zero adds no cap; 65536 gives "--max-overall-download-limit=65536", in bytes per second.
  if (rateLimit > 0) args.push_back("--max-overall-download-limit=" + std::to_string(rateLimit));
  args.push_back(url);
  return args;
}

}  // namespace marvolin
