#include <algorithm>

#include "base/json_writer.h"
#include "engine/command_actions.h"
#include "model/sentences.h"
#include "platform/desktop.h"
#include "platform/file.h"

namespace marvolin {

namespace {

// The job with this ID among those `actor` may touch ("" for the local user: all of them).
JobPtr jobInScope(const Engine& e, const std::string& id, const std::string& actor) {
  auto found = std::find_if(e.state.Jobs.begin(), e.state.Jobs.end(), [&](const JobPtr& job) {
    return job->ID == id && (actor.empty() || job->Owner == actor);
  });
  return found == e.state.Jobs.end() ? nullptr : *found;
}

}  // namespace

Result<> openFinishedFile(Engine& e, const std::string& id, const std::string& actor) {
  if (e.remote) return fail(sentence::fileOnServer);
  JobPtr job = jobInScope(e, id, actor);
  if (!job) return fail(sentence::transferGone);
  if (job->Status != status::finished) return fail(sentence::notFinishedYet);
  // Only the plain file of the size the job placed: a folder, a link or a file that changed
  // since is not what the user downloaded here.
  std::string path = e.placedPath(*job);
  if (plainFileSize(path) != job->Size) return fail(sentence::fileGone);
  return openFile(path);
}

Result<std::string> jobLink(const Engine& e, const std::string& id, const std::string& actor) {
  JobPtr job = jobInScope(e, id, actor);
  if (!job) return fail(sentence::transferGone);
  JsonWriter w;
  w.beginObject();
  w.key("URL");
  w.string(job->URL);
  w.endObject();
  return w.take();
}

}  // namespace marvolin
