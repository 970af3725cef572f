// The "add" action: decides the mode, quality and name of a link, refuses duplicates and checks
// the mirrors, checksum and referrer of a file job.
#include <boost/url/params_view.hpp>
#include <boost/url/parse_query.hpp>
#include <set>

#include "platform/random.h"
#include "base/text.h"
#include "engine/command_actions.h"
#include "model/names.h"
#include "platform/path.h"

namespace marvolin {

namespace {

constexpr std::size_t maxMirrors = 8;
constexpr std::size_t maxCookieBytes = 262144;
constexpr std::size_t sha256HexLength = 64;

const char* const alreadyQueued = "Already in your queue.";
const char* const badMirrors = "Check the mirror links. Use up to eight complete HTTP or HTTPS links.";
const char* const badChecksum = "The checksum must be a SHA-256 value of 64 hex characters.";

bool unfinished(const Job& job) { return job.Status != status::finished && job.Status != status::failed; }

// True when the acting device (or the local user) already waits for this link in this form.
// An empty mode or quality matches any, as magnet links are compared by their text alone.
bool duplicate(const Engine& e, const std::string& url, std::string_view mode, std::string_view quality) {
  for (const auto& job : e.state.Jobs)
    if (job->URL == url && job->Owner == e.acting && unfinished(*job) &&
        (mode.empty() || job->Mode == mode) && (quality.empty() || job->Quality == quality))
      return true;
  return false;
}

bool youTubeHost(std::string_view host) {
  return host == "youtu.be" || host == "youtube.com" || host.ends_with(".youtube.com");
}

// The name of a magnet link: its first "dn" value, or "Torrent" when the query does not parse
// or names nothing.
std::string magnetName(std::string_view link) {
  auto query = boost::urls::parse_query(link.substr(8));  // after "magnet:?"
  if (!query) return "Torrent";
  boost::urls::params_view params(query->buffer(), boost::urls::encoding_opts(true));
  for (auto param : params)
    if (param.key == "dn") return param.value.empty() ? "Torrent" : clean(param.value);
  return "Torrent";
}

std::string decideMode(const Command& cmd, std::string_view host, std::string_view lowerPath) {
  if (cmd.Mode == mode::torrent || (cmd.Mode != mode::video && lowerPath.ends_with(".torrent")))
    return mode::torrent;
  if (cmd.Mode == mode::video || youTubeHost(host) || lowerPath.ends_with(".m3u8") ||
      lowerPath.ends_with(".mpd"))
    return mode::video;
  return mode::file;
}

std::string normalQuality(const std::string& quality) {
  for (const char* known : {"720", "1080", "audio", "mobile"})
    if (quality == known) return quality;
  return "best";
}

std::string jobName(std::string_view mode, std::string_view host, std::string_view path) {
  if (mode == mode::video) return "Video from " + std::string(host);
  std::string name = clean(baseName(path));
  if (mode == mode::torrent) {
    auto dot = name.rfind('.');
    if (dot != std::string::npos) name = clean(std::string_view(name).substr(0, dot));
  }
  return name;
}

Result<std::vector<std::string>> checkMirrors(const std::string& url, const std::vector<std::string>& given) {
  std::set<std::string, std::less<>> seen{url};
  std::vector<std::string> mirrors;
  for (const auto& entry : given) {
    std::string_view link = trimSpace(entry);
    if (link.empty() || seen.contains(link)) continue;
    if (!valid(link) || mirrors.size() == maxMirrors) return fail(badMirrors);
    seen.emplace(link);
    mirrors.emplace_back(link);
  }
  return mirrors;
}

Result<std::string> checkExpect(std::string_view given) {
  std::string expect = toLower(trimSpace(given));
  if (expect.empty()) return expect;
  bool hex = expect.find_first_not_of("0123456789abcdef") == std::string::npos;
  if (!hex || expect.size() != sha256HexLength) return fail(badChecksum);
  return expect;
}

// The referrer without its fragment, or empty when it is no usable link.
std::string checkReferer(std::string_view given) {
  auto referer = valid(trimSpace(given));
  if (!referer) return {};
  referer->remove_fragment();
  return std::string(referer->buffer());
}

// The file-mode extras of a new job: mirrors, expected checksum, referrer.
Result<> addFileExtras(Job& job, const Command& cmd) {
  auto mirrors = checkMirrors(job.URL, cmd.Mirrors);
  if (!mirrors) return fail(mirrors.error());
  auto expect = checkExpect(cmd.Expect);
  if (!expect) return fail(expect.error());
  job.Mirrors = std::move(*mirrors);
  job.Expect = std::move(*expect);
  job.Referer = checkReferer(cmd.Referer);
  return {};
}

// Fills mode, host, quality and name from a web link, or refuses it.
Result<> describeWebLink(const Engine& e, Job& job, const Command& cmd) {
  auto link = valid(job.URL);
  if (!link) return fail(link.error());
  std::string host = toLower(link->host_address());
  if (host.ends_with(".")) host.pop_back();
  std::string path = link->path();
  job.Mode = decideMode(cmd, host, toLower(path));
  job.Quality = normalQuality(cmd.Quality);
  if (duplicate(e, job.URL, job.Mode, job.Quality)) return fail(alreadyQueued);
  job.Name = jobName(job.Mode, host, path);
  job.Host = std::move(host);
  if (job.Mode == mode::video) {
    if (!cmd.Cookies.empty() && e.acting.empty() && cmd.Cookies.size() < maxCookieBytes)
      job.mutableRun().cookies = cmd.Cookies;
  } else if (job.Mode == mode::file) {
    if (auto r = addFileExtras(job, cmd); !r) return r;
  }
  return {};
}

}  // namespace

Result<JobPtr> addJob(Engine& e, std::string_view source, const Command& cmd) {
  auto job = std::make_shared<Job>();
  job->URL = std::string(trimSpace(cmd.URL));
  if (magnet(job->URL)) {
    if (duplicate(e, job->URL, "", "")) return fail(alreadyQueued);
    job->Name = magnetName(job->URL);
    job->Mode = mode::torrent;
    job->Host = "BitTorrent";
    job->Quality = "best";
  } else if (auto r = describeWebLink(e, *job, cmd); !r) {
    return fail(r.error());
  }
  job->ID = random(12);
  job->Status = status::queued;
  job->Source = std::string(source);
  job->Created = unixMillis(e.now());
  job->Owner = e.acting;
  e.state.Jobs.insert(e.state.Jobs.begin(), job);
  return job;
}

}  // namespace marvolin
