// The "add" action: decides the mode, quality and name of a link, refuses duplicates and checks
// the mirrors, checksum and referrer of a file job; and the job of a torrent file handed in.
#include <boost/url/params_view.hpp>
#include <boost/url/parse_query.hpp>
#include <set>

#include "platform/random.h"
#include "base/text.h"
#include "engine/command_actions.h"
#include "engine/commands.h"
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
const char* const badMagnet = "Enter a complete magnet link with its BitTorrent hash (xt=urn:btih:…).";

bool unfinished(const Job& job) { return job.Status != status::finished && job.Status != status::failed; }

// True when `actor` (a device, or "" for the local user) already waits for this link in this form.
// An empty mode or quality matches any, as magnet links are compared by their text alone.
bool duplicate(const Engine& e, const std::string& actor, const std::string& url, std::string_view mode,
               std::string_view quality) {
  for (const auto& job : e.state.Jobs)
    if (job->URL == url && job->Owner == actor && unfinished(*job) &&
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

bool torrentMode(const Command& cmd, std::string_view lowerPath) {
  return cmd.Mode == mode::torrent || (cmd.Mode != mode::video && lowerPath.ends_with(".torrent"));
}

std::string decideMode(const Command& cmd, std::string_view host, std::string_view lowerPath) {
  if (torrentMode(cmd, lowerPath)) return mode::torrent;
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
Result<> describeWebLink(const Engine& e, Job& job, const Command& cmd, const std::string& actor) {
  auto link = valid(job.URL);
  if (!link) return fail(link.error());
  std::string host = toLower(link->host_address());
  if (host.ends_with(".")) host.pop_back();
  std::string path = link->path();
  job.Mode = decideMode(cmd, host, toLower(path));
  job.Quality = normalQuality(cmd.Quality);
  if (duplicate(e, actor, job.URL, job.Mode, job.Quality)) return fail(alreadyQueued);
  job.Name = jobName(job.Mode, host, path);
  job.Host = std::move(host);
  if (job.Mode == mode::video) {
    if (!cmd.Cookies.empty() && actor.empty() && cmd.Cookies.size() < maxCookieBytes)
      job.mutableRun().cookies = cmd.Cookies;
  } else if (job.Mode == mode::file) {
    if (auto r = addFileExtras(job, cmd); !r) return r;
  }
  return {};
}

void describeTorrent(Job& job, std::string name) {
  job.Name = std::move(name);
  job.Mode = mode::torrent;
  job.Host = "BitTorrent";
  job.Quality = "best";
}

// A new job waits at the front of the queue, owned by `actor` ("" for the local user).
JobPtr putFirst(Engine& e, std::string_view source, JobPtr job, std::string id, const std::string& actor) {
  job->ID = std::move(id);
  job->Status = status::queued;
  job->Source = std::string(source);
  job->Created = unixMillis(e.now());
  job->Owner = actor;
  e.state.Jobs.insert(e.state.Jobs.begin(), job);
  return job;
}

}  // namespace

bool addsTorrent(const Command& cmd) {
  std::string_view url = trimSpace(cmd.URL);
  if (magnet(url)) return true;
  auto link = valid(url);
  return torrentMode(cmd, link ? toLower(link->path()) : std::string());
}

Result<JobPtr> addJob(Engine& e, std::string_view source, const Command& cmd, const std::string& actor) {
  auto job = std::make_shared<Job>();
  job->URL = std::string(trimSpace(cmd.URL));
  if (magnet(job->URL)) {
    if (duplicate(e, actor, job->URL, "", "")) return fail(alreadyQueued);
    describeTorrent(*job, magnetName(job->URL));
  } else if (startsWithFold(job->URL, "magnet:")) {
    return fail(badMagnet);  // the sentence about web links would send the user the wrong way
  } else if (auto r = describeWebLink(e, *job, cmd, actor); !r) {
    return fail(r.error());
  }
  return putFirst(e, source, std::move(job), random(12), actor);
}

// Torrent files come only from the dashboard on the computer, so the job is the local user's.
JobPtr addTorrentFileJob(Engine& e, std::string_view source, std::string id, std::string_view name) {
  auto job = std::make_shared<Job>();
  describeTorrent(*job, clean(name));
  return putFirst(e, source, std::move(job), std::move(id), "");
}

}  // namespace marvolin
