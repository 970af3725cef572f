#include "engine/store.h"

#include <algorithm>
#include <type_traits>
#include <utility>
#include <boost/json/monotonic_resource.hpp>
#include <unordered_set>
#include <vector>

#include "base/json_reader.h"
#include "platform/random.h"
#include "base/text.h"
#include "engine/finishing.h"
#include "engine/journal.h"
#include "engine/journal_store.h"
#include "model/job_list_splitter.h"
#include "model/records_json.h"
#include "engine/state_files.h"
#include "engine/stray_work_folders.h"
#include "platform/file.h"
#include "platform/folder_lock.h"
#include "platform/path.h"
#include "platform/regular_file.h"
#include "platform/system.h"
#include "platform/tree.h"
#include "transfer/client.h"
#include "transfer/finish.h"
#include "transfer/http3/quic_pool.h"
#include "transfer/limiter.h"
#include "transfer/trusted_roots.h"

namespace marvolin {

namespace {

constexpr std::size_t keyBytes = 48;
// Far above any real queue (a job takes well under 4 KiB even with 64 byte ranges), yet a bound
// on what a file put in state.json's place can make the engine read.
constexpr std::size_t stateLimit = std::size_t{1} << 30;
const char* const interruptedCapture =
    "The video from Chrome was interrupted. Choose Save as it plays again.";

// Settings older versions left out: a file without "Boost" predates it (on by default), and one
// without "Adaptive" still carries the old fixed default of 8 streams.
Result<> applyMissingDefaults(std::string_view text, State& state) {
  auto doc = parseJson(text);
  if (!doc) return fail(doc.error());
  auto missing = [&](std::string_view key) {
    const boost::json::value* v = doc->is_object() ? findKey(doc->get_object(), key) : nullptr;
    return !v || v->is_null();
  };
  if (missing("Boost")) state.Boost = true;
  if (missing("Adaptive") && state.Connections == 8) state.Connections = 64;
  return {};
}

// What an interrupted process left behind: no stream is busy, no run is under way, and jobs
// that were under way wait again (or stay paused when nothing would start them by itself).
// What start-up finds on disk for the queue, looked at once: most jobs of a large queue have
// neither a work folder nor a staged copy.
struct LeftOnDisk {
  std::unordered_set<std::string> workFolders;  // IDs
  std::unordered_set<std::string> stagedCopies;
};

LeftOnDisk leftOnDisk(const Engine& e) {
  LeftOnDisk found;
  if (auto listed = listFolder(e.workDir()))
    for (const TreeEntry& entry : *listed)
      if (entry.kind == EntryKind::folder) found.workFolders.insert(entry.relative);
  const std::string prefix = stagedCopyName("");
  if (auto listed = listFolder(e.saveDir()))
    for (const TreeEntry& entry : *listed)
      if (entry.kind != EntryKind::other && entry.relative.starts_with(prefix))
        found.stagedCopies.insert(entry.relative.substr(prefix.size()));
  return found;
}

void repairJob(Engine& e, Job& job, const LeftOnDisk& left) {
  bool workFolder = left.workFolders.contains(job.ID), staged = left.stagedCopies.contains(job.ID);
  if (workFolder || staged) repairFinishing(e, job, workFolder, staged);
  for (Part& p : job.Parts) p.Busy = false;
  job.Target = 0;
  job.Phase.clear();
  job.Speed = 0;
  job.Lanes = 0;
  if (job.Source == source::chromeCapture && job.Status != status::finished && job.Status != status::failed) {
    job.Status = status::failed;
    job.Error = interruptedCapture;
    removeWorkFolder(e, job);
  }
  const std::string& s = job.Status;
  // A job that Marvolin's stop paused counts as under way, so that resuming on start takes it too.
  bool underWay = s == status::running || s == status::verifying || s == status::queued ||
                  (s == status::paused && job.Interrupted);
  if (underWay || s == status::pausing) {
    bool holdBack = s == status::pausing || (!e.state.AutoResume && !e.state.Schedule);
    job.Status = holdBack ? status::paused : status::queued;
    job.Interrupted = underWay && holdBack;
  }
}

// Marks, in the wrap chain, a file that was read but holds no whole state document.
const Error& errNotAState() {
  static const Error kind("not a state document");
  return kind;
}

// The start-up message for a state.json that cannot be read, naming the file.
Error stateReadError(const std::string& path, const Error& err) {
  if (is(err, errNotRegular()))
    return Error("Marvolin cannot read its queue: " + path +
                 " is not a regular file. Move it away and start again.");
  if (is(err, errTooLarge()))
    return Error("Marvolin cannot read its queue: " + path + " is larger than " +
                 std::to_string(stateLimit >> 20) + " MiB. Move it away and start again.");
  return err;
}

const Error& splitterGaveUp() {
  static const Error kind("the queue is decoded as one document");
  return kind;
}

// Decodes `text` over `state`: the settings as they are read, then the defaults older versions
// left out.
Result<> decodeWhole(std::string_view text, State& state) {
  State next = state;
  if (auto r = decodeState(text, next); !r) return r;
  if (auto r = applyMissingDefaults(text, next); !r) return r;
  state = std::move(next);
  return {};
}

// Reads state.json a job at a time as the file comes in (model/job_list_splitter.h), so that a
// large queue never exists as one document tree. False when the document has to be decoded whole.
Result<bool> loadInPieces(const std::string& path, State& state) {
  std::vector<JobPtr> jobs;
  // Each job's document is built in one arena, used again for the next.
  std::vector<unsigned char> arena(64 * 1024);
  JobListSplitter splitter([&](std::string_view text) {
    boost::json::monotonic_resource storage(arena.data(), arena.size());
    auto doc = parseJson(text, &storage);
    JobPtr job;
    if (!doc || !readValue(*doc, job)) return false;  // the whole decoding words the error
    jobs.push_back(std::move(job));
    return true;
  });
  auto read = readRegularFileInPieces(path, stateLimit, [&](std::string_view piece) -> Result<> {
    if (splitter.feed(piece)) return {};
    return fail(Error::wrap("state.json is decoded whole", splitterGaveUp()));
  });
  if (!read) return is(read.error(), splitterGaveUp()) ? Result<bool>(false) : fail(read.error());
  State next = state;
  if (!splitter.finish() || !decodeWhole(splitter.rest(), next)) return false;
  next.Jobs = std::move(jobs);
  state = std::move(next);
  return true;
}

// Reads the state document `path` over `state`, which stays as it was on failure. A file that
// holds no whole document gives the decoder's text, marked errNotAState.
Result<> readState(const std::string& path, State& state) {
  auto streamed = loadInPieces(path, state);
  if (!streamed) return fail(streamed.error());
  if (*streamed) return {};
  auto text = readRegularFile(path, stateLimit);
  if (!text) return fail(text.error());
  if (auto r = decodeWhole(*text, state); !r) return fail(Error::wrap(r.error().text(), errNotAState()));
  return {};
}

// A damaged state.json ends start-up without anything being changed: the user decides between
// the copy of the save before and an empty queue, and the damaged file stays for a closer look.
Error damagedStateError(const std::string& workDir, const Error& err) {
  const std::string path = stateFile(workDir), backup = stateBackup(workDir);
  std::string text = "Marvolin cannot read its queue: " + path + " is damaged (" + err.text() + "). ";
  State scratch;
  if (readState(backup, scratch))
    return Error(text + "The copy from the save before it is " + backup +
                 ": to go on from there, move the damaged file away, rename the copy to state.json and "
                 "start Marvolin again.");
  return Error(text + "Move it away to start again with an empty queue and the default settings.");
}

// Reads the newest whole state: a temporary file that a save left behind when it could not
// replace state.json (and then takes its place), else state.json. Gives the file it read, "" when
// there is none.
Result<std::string> loadNewestState(Engine& e) {
  const std::string work = e.workDir();
  LeftoverStates left = findLeftoverStates(work);
  std::string taken, used;
  for (const std::string& temp : left.newer)
    if (readState(temp, e.state)) {
      taken = temp;
      break;
    }
  if (taken.empty()) {
    const std::string path = stateFile(work);
    auto r = readState(path, e.state);
    if (!r && is(r.error(), errNotAState())) return fail(damagedStateError(work, r.error()));
    if (!r && !is(r.error(), errNotExist())) return fail(stateReadError(path, r.error()));
    if (!r) return std::string();
    used = path;
  } else if (!adoptLeftoverState(work, taken)) {
    e.pendingState = used = taken;
  } else {
    used = stateFile(work);
  }
  for (const auto* files : {&left.newer, &left.older})
    for (const std::string& temp : *files)
      if (temp != taken) (void)removeFile(temp);
  return used;
}

Result<> loadState(Engine& e) {
  auto used = loadNewestState(e);
  if (!used) return fail(used.error());
  const bool saveWhole = openJournal(e, *used);
  e.state.Connections = std::clamp(e.state.Connections, 1, 64);
  LeftOnDisk left = leftOnDisk(e);
  for (const JobPtr& job : e.state.Jobs) repairJob(e, *job, left);
  // Without any state the folders may be all that is left of a queue whose state.json the user
  // moved away: they go only once a queue says which of them are its own.
  if (!used->empty() || !e.state.Jobs.empty()) removeStrayWorkFolders(e);
  if (saveWhole) save(e);
  return {};
}

Result<std::string> loadKey(const Engine& e) {
  static const std::string message = "Cannot access the Marvolin pairing key.";
  std::string path = joinPath(e.workDir(), "key");
  auto key = readRegularFile(path, keyBytes);  // a longer file is refused without reading it all
  if (!key && is(key.error(), errNotExist())) {
    key = random(keyBytes / 2);
    if (!writeFile(path, *key, 0600)) return fail(message);
  }
  if (!key || key->size() != keyBytes) return fail(message);
  return *key;
}

}  // namespace

Result<std::unique_ptr<Engine>> openEngine(const std::string& folder) {
  auto dir = absolutePath(folder);
  if (!dir) return fail(dir.error());
  if (auto r = checkExtraRoots(); !r) return fail(r.error());
  auto e = std::make_unique<Engine>();
  e->dir = *dir;
  e->client = makeHttpClient();
  // Media reaches the queue through these; the scheduler's own hook is filled at start-up.
  e->queue.save = [&engine = *e] { save(engine); };
  e->queue.finishedOnDisk = [&engine = *e](const Job& job) { return finishedOnDisk(engine, job); };
  e->queue.removeWorkFolder = [&engine = *e](const Job& job) { removeWorkFolder(engine, job); };

  if (auto r = makeDirs(e->workDir(), 0700); !r) return fail(r.error());
  // Before anything in the folder is read: a second engine would save over the first one's queue
  // and download the same jobs into the same work files.
  auto lock = FolderLock::take(joinPath(e->workDir(), "lock"));
  if (!lock && is(lock.error(), errLocked()))
    return fail("Another copy of Marvolin is using the download folder " + e->dir +
                ". Close that copy, or start this one with another folder (-dir).");
  if (!lock) return fail(lock.error());
  e->folderLock = std::move(*lock);
  if (auto r = loadState(*e); !r) return fail(r.error());
  auto key = loadKey(*e);
  if (!key) return fail(key.error());
  e->key = *key;

  e->limiter = std::make_shared<Limiter>();
  e->limiter->set(e->state.RateLimit);
  e->quic = makeQuicPool(engineClientOptions(), e->state.HTTP3);
  return e;
}

void save(Engine& e) {
  for (const JobPtr& job : e.state.Jobs) {
    if (!job->run().file) continue;
    if (auto r = job->run().file->flush(); !r) {
      e.storageError = r.error().text();
      return;  // the queue on disk must never claim bytes that are not on disk
    }
  }
  const std::string before = e.pendingState;
  // The journal's writer waits between two writes: what it still has queued goes into this state.
  const std::shared_ptr<Journal> journal = e.journal;
  if (journal) journal->holdWriter();
  std::int64_t bytes = 0;
  Result<> r = replaceState(
      e.workDir(),
      [&](const PieceSink& put) {
        return encodeStateInPieces(e.state, [&](std::string_view piece) {
          bytes += static_cast<std::int64_t>(piece.size());
          return put(piece);
        });
      },
      e.pendingState);
  e.storageError = r ? "" : r.error().text();
  // The journal's changes are in the file written, whether or not it took state.json's place
  // (start-up takes a newer whole file that could not).
  std::string written = r ? stateFile(e.workDir()) : e.pendingState != before ? e.pendingState : "";
  if (journal) journal->releaseWriter(!written.empty());
  if (!written.empty()) restartJournal(e, written, bytes);
}

namespace {

// The journal entry of the last change this thread made, until it is waited for. Plain numbers
// only: a thread_local with a destructor is run over freed memory when its thread ends on
// mingw-w64 (its emulated TLS block is freed first), which crashed the Windows build under load.
struct Ticket {
  std::uint64_t term = 0;  // e.journalTerm when the change was queued; 0: nothing to wait for
  std::uint64_t number = 0;
};
static_assert(std::is_trivially_destructible_v<Ticket>);
thread_local Ticket lastChange;

}  // namespace

bool awaitSaved(Engine& e) {
  Ticket t = std::exchange(lastChange, {});
  if (t.term == 0) return true;
  std::shared_ptr<Journal> journal;
  {
    std::lock_guard lk(e.mu);
    // Another journal, or none: a whole save came after the change, and the warning tells how it went.
    if (!e.journal || e.journalTerm != t.term) return e.storageError.empty();
    journal = e.journal;
  }
  if (journal->waitWritten(t.number)) return true;
  // The journal broke before it wrote the change: the whole state goes to disk in its place, and
  // a failure of that shows as the warning.
  std::lock_guard lk(e.mu);
  if (e.journal == journal) saveChanges(e, {});
  return e.storageError.empty();
}

void saveChanges(Engine& e, const Changes& changes) {
  // Part of an entry may be on disk after a failed write: nothing may follow it there. The whole
  // state takes over, and its save starts the journal again.
  if (e.journal && e.journal->broken()) e.journal = nullptr;
  if (!e.journal || e.journal->size() >= e.foldAt || !e.storageError.empty()) return save(e);
  for (const JobPtr& job : changes.jobs) {
    if (!job->run().file) continue;
    if (auto r = job->run().file->flush(); !r) {
      e.storageError = r.error().text();
      return;  // the journal must never claim bytes that are not on disk
    }
  }
  lastChange = {e.journalTerm, e.journal->enqueue(encodeChanges(e.state, changes))};
}

void saveProgress(Engine& e) {
  Changes running;
  for (const JobPtr& job : e.state.Jobs)
    if (job->active()) running.jobs.push_back(job);
  if (!running.jobs.empty() || !e.storageError.empty() || (e.journal && e.journal->broken()))
    saveChanges(e, running);
}

Result<std::string> resolveFolder(std::string_view text) {
  std::string path(trimSpace(text));
  if (path == "~" || path.starts_with("~/") || path.starts_with("~\\")) {
    auto home = homeDir();
    if (!home) return fail("Cannot find your home folder. Enter a full path.");
    path = path.size() > 1 ? joinPath(*home, path.substr(2)) : *home;
  }
  if (!isAbsolutePath(path)) return fail("Enter the full path of the download folder.");
  path = cleanPath(path);
  if (path.find('\0') != std::string::npos || !makeDirs(path, 0755))
    return fail("Cannot create that folder. Check the path and permissions.");
  auto probe = createTempFile(path, ".vorn-write-");
  if (!probe || !removeFile(*probe))
    return fail("Marvolin cannot write to that folder. Choose another or allow access.");
  return path;
}

}  // namespace marvolin
