#include "api/routes.h"
#include "core/commands.h"
#include "core/records_json.h"

namespace marvolin {

namespace {

// Showing a pairing code and answering a phone's request belong to phone pairing, which this
// build does not have.
bool pairingAction(const std::string& action) {
  return action == "paircode" || action == "pairallow" || action == "pairdeny";
}

}  // namespace

void doRoute(Engine& e, const HttpRequest& req, HttpResponse& res, std::string_view source) {
  Result<Command> cmd =
      req.bodyTooLarge ? Result<Command>(fail("request body too large")) : decodeCommand(req.body);
  if (!cmd) return res.text(400, "Invalid request.");
  if (pairingAction(cmd->Action)) return res.text(404, pageNotFound);
  auto answer = command(e, source, *cmd);
  if (!answer) return res.text(400, answer.error().text());
  if (answer->empty()) return res.noContent();
  res.json(std::move(*answer));
}

}  // namespace marvolin
