#include "engine/commands.h"

#include <algorithm>

#include "base/json_writer.h"
#include "base/text.h"
#include "engine/command_actions.h"
#include "engine/placed_tree.h"
#include "engine/scheduler.h"
#include "engine/store.h"
#include "model/records_json.h"
#include "model/sentences.h"
#include "platform/desktop.h"
#include "platform/file.h"
#include "platform/path.h"
#include "platform/tree.h"

namespace marvolin {

namespace {

// The jobs that `id` names for `actor`: the one with that ID, or all of them for "all".
std::vector<JobPtr> select(const Engine& e, const std::string& id, const std::string& actor) {
  std::vector<JobPtr> chosen;
  for (const auto& job : e.state.Jobs)
    if ((id == "all" || job->ID == id) && (actor.empty() || job->Owner == actor)) chosen.push_back(job);
  return chosen;
}

void pause(Job& job) {
  job.Interrupted = false;  // from now on the user's pause
  if (job.Status == status::running) {
    job.Status = status::pausing;
    if (job.run().cancel) job.run().cancel();
  } else if (job.Status == status::queued) {
    job.Status = status::paused;
  }
}

void resume(Job& job) {
  if (job.Status != status::paused && job.Status != status::failed) return;
  job.Status = status::queued;
  job.RetryAt = 0;
  job.Error.clear();
  job.Interrupted = false;
}

// The finished file of a job, deleted only while it is still the plain file of the size the job
// placed: a file that was replaced or changed since is the user's and stays. A torrent's result
// may be a folder, which goes likewise only while it holds plain files of the size placed.
void deleteFinishedFile(const Engine& e, const Job& job) {
  std::string path = e.placedPath(job);
  if (plainFileSize(path) == job.Size) {
    (void)removeFile(path);
  } else if (job.Mode == mode::torrent && isPlainName(baseName(job.Name)) &&
             entryKind(path).value_or(EntryKind::other) == EntryKind::folder && plainTreeSize(path) == job.Size) {
    (void)removeAll(path);
  }
}

Result<> remove(Engine& e, const JobPtr& job, bool alsoFile, Changes& changed) {
  if (job->active()) return fail(sentence::pauseFirst);
  // The identifier comes from state.json: only a plain name may lead to a folder we delete.
  if (isPlainName(job->ID))
    if (auto r = removeAll(e.jobDir(job->ID)); !r) return r;
  if (alsoFile && job->Status == status::finished) deleteFinishedFile(e, *job);
  std::erase(e.state.Jobs, job);
  changed.dropped.push_back(job->ID);
  return {};
}

// Pauses, resumes or removes the jobs `cmd` names for `actor`, recording in `changed` what it
// touched.
Result<> changeJobs(Engine& e, const Command& cmd, const std::string& actor, Changes& changed) {
  auto chosen = select(e, cmd.ID, actor);
  if (chosen.empty()) return fail(sentence::transferGone);
  for (const auto& job : chosen) {
    bool failed = job->Status == status::failed;
    if (cmd.Action == "pause") {
      pause(*job);
      changed.jobs.push_back(job);
    } else if (cmd.Action == "resume") {
      // Resuming everything takes the paused jobs; the failed ones wait for "retry", since
      // starting them again would most likely fail them again.
      if (cmd.ID != "all" || !failed) resume(*job);
      changed.jobs.push_back(job);
    } else if (cmd.Action == "retry") {
      if (failed) resume(*job);
      changed.jobs.push_back(job);
    } else if (cmd.ID == "all") {
      return fail(sentence::pauseFirst);  // removing everything at once is refused
    } else if (auto r = remove(e, job, cmd.Delete, changed); !r) {
      return r;
    }
  }
  return {};
}

// Takes every finished job out of the queue in one step, with its work folder; the files stay.
Result<> clearFinished(Engine& e, const std::string& actor, Changes& changed) {
  for (const auto& job : select(e, "all", actor))
    if (job->Status == status::finished)
      if (auto r = remove(e, job, false, changed); !r) return r;
  return {};
}

Result<> openFolderOf(Engine& e, const std::string& id) {
  if (e.remote) return fail(sentence::folderOnServer);
  std::string folder = e.saveDir();
  for (const auto& job : e.state.Jobs)
    if (job->ID == id && !job->Dir.empty()) {
      folder = job->Dir;
      break;
    }
  return openFolder(folder);
}

Result<> quit(Engine& e) {
  if (e.remote) return fail(sentence::quitOnServer);
  e.shutdown.offer();  // a pending request already does the same
  return {};
}

// "add" of several links ("URL" when not blank, then "URLs"): each is added as if it came alone
// with the command's other fields, so one that is refused refuses none of the others. The answer
// lists, in the order of the links, {"ID": ...} of each new job or {"Error": ...} with the refusal.
std::string addEach(Engine& e, std::string_view source, const Command& cmd, const std::string& actor,
                    Changes& changed) {
  std::vector<std::string> links;
  if (!trimSpace(cmd.URL).empty()) links.push_back(cmd.URL);
  links.insert(links.end(), cmd.URLs.begin(), cmd.URLs.end());
  JsonWriter w;
  w.beginArray();
  for (const std::string& link : links) {
    Command one = cmd;
    one.URL = link;
    one.URLs.clear();
    auto job = addJob(e, source, one, actor);
    w.beginObject();
    w.plainKey(job ? "ID" : "Error");
    w.string(job ? (*job)->ID : job.error().text());
    w.endObject();
    if (job) changed.jobs.push_back(*job);
  }
  w.endArray();
  return w.take();
}

// Runs one of the actions that change the queue or the settings; nothing for other actions.
Result<std::string> changeEngine(Engine& e, std::string_view source, const Command& cmd,
                                 const std::string& actor) {
  std::string answer;
  Changes changed;
  if (cmd.Action == "add" && !cmd.URLs.empty()) {
    answer = addEach(e, source, cmd, actor, changed);
    if (changed.jobs.empty()) return answer;  // every link refused: nothing changed
  } else if (cmd.Action == "add") {
    auto job = addJob(e, source, cmd, actor);
    if (!job) return fail(job.error());
    answer = idAnswer(**job);
    changed.jobs.push_back(*job);
  } else if (cmd.Action == "settings") {
    if (auto r = applySettings(e, cmd); !r) return fail(r.error());
    changed.settings = true;
  } else if (cmd.Action == "clear") {
    if (auto r = clearFinished(e, actor, changed); !r) return fail(r.error());
  } else if (auto r = changeJobs(e, cmd, actor, changed); !r) {
    return fail(r.error());
  }
  schedule(e);
  saveChanges(e, changed);
  return answer;
}

}  // namespace

Result<std::string> command(Engine& e, std::string_view source, const Command& cmd,
                            const std::string& actor) {
  const std::string& action = cmd.Action;
  if (action == "add" || action == "settings" || action == "pause" || action == "resume" ||
      action == "retry" || action == "remove" || action == "clear")
    return changeEngine(e, source, cmd, actor);
  if (action == "link") return jobLink(e, cmd.ID, actor);
  Result<> done = fail(sentence::unknownCommand);
  if (action == "folder") done = openFolderOf(e, cmd.ID);
  if (action == "open") done = openFinishedFile(e, cmd.ID, actor);
  if (action == "quit") done = quit(e);
  if (!done) return fail(done.error());
  return std::string();
}

}  // namespace marvolin
