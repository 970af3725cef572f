// The routes of pairing: "/api/hello", "/api/pair" and the pairing actions of "/api/do", with
// what the state document shows of the computer's addresses and name.
#include <mutex>

#include "api/address_classes.h"
#include "api/pairing.h"
#include "api/pairing_steps.h"
#include "base/json_writer.h"
#include "model/records_json.h"
#include "model/sentences.h"
#include "platform/network.h"

namespace marvolin {

namespace {

constexpr std::string_view localSuffix = ".local";
constexpr std::size_t shortestTrimmedName = 6;

}  // namespace

std::vector<std::string> lanAddresses(const Engine& e) { return privateIPv4Of(e.pairing.interfaces()); }

std::string computerName() {
  std::string name = hostName();
  if (name.size() >= shortestTrimmedName && name.ends_with(localSuffix))
    name.resize(name.size() - localSuffix.size());
  return name;
}

void hello(HttpResponse& res) {
  JsonWriter w;
  w.beginObject();
  w.key("Marvolin");
  w.boolean(true);
  w.key("Name");
  w.string(computerName());
  w.endObject();
  res.json(w.take());
}

void pair(Engine& e, const HttpRequest& req, HttpResponse& res) {
  Result<Command> cmd =
      req.bodyTooLarge ? Result<Command>(fail("request body too large")) : decodeCommand(req.body);
  if (!cmd) return res.text(400, sentence::invalidRequest);
  std::lock_guard lk(e.mu);
  if (!cmd->Code.empty()) return enterCode(e, cmd->Code, res);
  askToBeAllowed(e, *cmd, req.remoteAddr, res);
}

bool pairingAction(const std::string& action) {
  return action == "paircode" || action == "pairallow" || action == "pairdeny";
}

void pairAction(Engine& e, const Command& cmd, const RequestMarks& marks, HttpResponse& res) {
  bool atTheComputer = marks.local && !marks.extension;
  if (cmd.Action == "paircode") {
    if (!atTheComputer) return res.text(403, sentence::dashboardOnComputer);
    return showCode(e, res);
  }
  if (!atTheComputer) return res.text(403, sentence::answerOnComputer);
  if (!answerRequest(e, cmd.Action.substr(4), cmd.ID))  // "pairallow" gives "allow"
    return res.text(409, sentence::phoneNotWaiting);
  res.noContent();
}

}  // namespace marvolin
