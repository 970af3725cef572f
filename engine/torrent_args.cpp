#include "engine/torrent_args.h"

#include "base/text.h"

namespace marvolin {

std::vector<std::string> aria2Arguments(const std::string& outDir, std::int64_t rateLimit,
                                        const std::vector<std::string>& network, const std::string& url) {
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
  if (rateLimit > 0) args.push_back("--max-overall-download-limit=" + std::to_string(rateLimit));
  args.insert(args.end(), network.begin(), network.end());
  args.push_back(url);
  return args;
}

std::vector<std::string> aria2NetworkArguments(const std::string& proxyUrl) {
  // Every kind of link through CONNECT: the proxy carries no FTP in absolute form, and a tunnel per
  // connection also takes FTP's data connections, each to an address the proxy admits.
  return {"--all-proxy=" + proxyUrl, "--proxy-method=tunnel", "--bt-enable-lpd=false"};
}

std::vector<std::string> withPieceCheck(std::vector<std::string> args) {
  args.insert(args.end() - 1, "--check-integrity=true");  // the link stays last
  return args;
}

std::string aria2Link(const std::string& url) {
  constexpr std::string_view head = "magnet:?";
  if (!startsWithFold(url, head)) return url;
  std::string link(head);
  std::string_view sep;
  for (std::string_view param : split(std::string_view(url).substr(head.size()), '&')) {
    auto eq = param.find('=');
    std::string key = toLower(param.substr(0, eq));
    std::string value(eq == std::string_view::npos ? "" : param.substr(eq));
    // The exact topic's namespace ("=urn:btih:"), not the hash after it, which aria2c reads in
    // either case.
    if (key == "xt" || key.starts_with("xt.")) {  // "xt.1", "xt.2": one topic each
      std::size_t hash = value.rfind(':') + 1;  // 0 when there is no namespace
      value = toLower(value.substr(0, hash)) + value.substr(hash);
    }
    link.append(sep).append(key).append(value);
    sep = "&";
  }
  return link;
}

}  // namespace marvolin
