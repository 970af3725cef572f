#include "api/pairing.h"
#include "api/routes.h"
#include "engine/commands.h"
#include "model/records_json.h"
#include "model/sentences.h"

namespace marvolin {

namespace {

// Opening a file starts a program on the computer, and a job's link may carry a token that the
// state document leaves out: both are for the dashboard on the computer itself, not for a phone
// or the extension.
bool atTheComputerOnly(const std::string& action) { return action == "open" || action == "link"; }

}  // namespace

void doRoute(Engine& e, const HttpRequest& req, HttpResponse& res, const RequestMarks& marks) {
  Result<Command> cmd =
      req.bodyTooLarge ? Result<Command>(fail("request body too large")) : decodeCommand(req.body);
  if (!cmd) return res.text(400, sentence::invalidRequest);
  if (pairingAction(cmd->Action)) return pairAction(e, *cmd, marks, res);
  if (atTheComputerOnly(cmd->Action) && (!marks.local || marks.extension))
    return res.text(403, sentence::dashboardOnComputer);
  auto answer = command(e, marks.extension ? source::chrome : source::dashboard, *cmd, "");
  if (!answer) return res.text(400, answer.error().text());
  if (answer->empty()) return res.noContent();
  res.json(std::move(*answer));
}

}  // namespace marvolin
