#include "api/pairing.h"
#include "api/routes.h"
#include "engine/commands.h"
#include "model/records_json.h"

namespace marvolin {

void doRoute(Engine& e, const HttpRequest& req, HttpResponse& res, const RequestMarks& marks) {
  Result<Command> cmd =
      req.bodyTooLarge ? Result<Command>(fail("request body too large")) : decodeCommand(req.body);
  if (!cmd) return res.text(400, "Invalid request.");
  if (pairingAction(cmd->Action)) return pairAction(e, *cmd, marks, res);
  auto answer = command(e, marks.extension ? source::chrome : source::dashboard, *cmd);
  if (!answer) return res.text(400, answer.error().text());
  if (answer->empty()) return res.noContent();
  res.json(std::move(*answer));
}

}  // namespace marvolin
