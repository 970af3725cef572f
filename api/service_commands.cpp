// The commands a phone may give the service: add a link within its limits, and pause, resume or
// remove one of its own transfers.
#include <algorithm>

#include "api/service_steps.h"
#include "base/text.h"
#include "engine/commands.h"
#include "model/names.h"
#include "model/records_json.h"
#include "model/sentences.h"

namespace marvolin {

namespace {

constexpr int maxUnfinished = 3;

int unfinishedJobs(const Engine& e, const std::string& id) {
  return static_cast<int>(std::count_if(e.state.Jobs.begin(), e.state.Jobs.end(), [&](const JobPtr& j) {
    return j->Owner == id && j->Status != status::finished && j->Status != status::failed;
  }));
}

// The link as its parts read once percent-decoded, so that "%2e" or "%74" hide no ".torrent".
std::string decodedLink(std::string_view url) {
  auto link = valid(url);
  if (!link) return std::string(url);
  return link->host() + link->path() + "?" + link->query() + "#" + link->fragment();
}

// What the add action would fetch as a torrent, a link that is a magnet link by its scheme alone,
// or any link that names ".torrent" anywhere.
bool torrentRequest(const Command& cmd) {
  std::string_view url = trimSpace(cmd.URL);
  return addsTorrent(cmd) || startsWithFold(url, "magnet:") || containsFold(decodedLink(url), ".torrent");
}

// Checks an "add" against the device's limits and strips what a phone may not set; an error
// answer is written into `res` and false returned.
bool admitAdd(const Engine& e, const std::string& id, Command& cmd, HttpResponse& res) {
  if (unfinishedJobs(e, id) >= maxUnfinished) {
    res.text(429, "You already have " + std::to_string(maxUnfinished) +
                      " downloads in progress on the server. Wait for one to finish.");
    return false;
  }
  if (!e.torrents && torrentRequest(cmd)) {
    res.text(400, sentence::noTorrentsHere);
    return false;
  }
  cmd.URLs.clear();  // one link at a time, each within the limits above
  cmd.Mirrors.clear();
  cmd.Expect.clear();
  cmd.Referer.clear();
  if (cmd.Mode == mode::video || cmd.Quality.empty()) cmd.Quality = "mobile";
  return true;
}

}  // namespace

void deviceCommand(Engine& e, const std::string& id, const HttpRequest& req, HttpResponse& res) {
  Result<Command> decoded =
      req.bodyTooLarge ? Result<Command>(fail("request body too large")) : decodeCommand(req.body);
  if (!decoded) return res.text(400, sentence::invalidRequest);
  Command cmd = std::move(*decoded);
  if (cmd.Action == "add") {
    if (!admitAdd(e, id, cmd, res)) return;
  } else if (cmd.Action == "pause" || cmd.Action == "resume" || cmd.Action == "remove") {
    if (cmd.ID.empty() || cmd.ID == "all") return res.text(400, sentence::nameOneTransfer);
    if (cmd.Action == "remove") cmd.Delete = true;  // a phone's removal takes the file on the server too
  } else {
    return res.text(400, sentence::unknownCommand);
  }
  auto answer = command(e, source::phone, cmd, id);
  if (!answer) return res.text(400, answer.error().text());
  if (answer->empty()) return res.noContent();
  res.json(std::move(*answer));
}

}  // namespace marvolin
