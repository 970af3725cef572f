// Start-up with a large queue: writes a state.json of JOBS jobs (300,000 unless given) into a
// fresh folder, then opens the engine on it in a process of its own and prints how long
// openEngine took and the peak memory of that process. Targets: 300,000 jobs within 2 s and
// 300 MB. With JOURNALED, the journal beside state.json holds that many changes more to replay,
// each a new job (as after as many adds since the last save).
//   marvolin-state-load [JOBS [JOURNALED]]
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/large_queue.h"
#include "bench/process_memory.h"
#include "model/records_json.h"
#include "engine/journal.h"
#include "engine/journal_store.h"
#include "engine/state_journal.h"
#include "engine/store.h"
#include "platform/file.h"

namespace marvolin {
namespace {

int openAndMeasure(const std::string& folder) {
  double before = memoryMiB("VmHWM");
  auto start = std::chrono::steady_clock::now();
  auto engine = openEngine(folder);
  double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  if (!engine) {
    std::fprintf(stderr, "marvolin-state-load: %s\n", engine.error().text().c_str());
    return 1;
  }
  std::printf(
      "jobs loaded      %zu\nopenEngine       %.0f ms\npeak memory      %.0f MiB (%.0f MiB before)\n"
      "resident after   %.0f MiB\n",
      (*engine)->state.Jobs.size(), ms, memoryMiB("VmHWM"), before, memoryMiB("VmRSS"));
  return 0;
}

// A journal of `changes` adds that follows the state.json of `folder`.
bool writeJournal(const std::string& folder, int changes) {
  const std::string work = folder + "/.vorn";
  if (!hardLink(work + "/state.json", journalBaseFile(work))) return false;
  Engine added;
  fillQueue(added, changes, 0);
  std::string bytes;
  for (JobPtr& job : added.state.Jobs) {
    job->ID = "f" + job->ID.substr(1);  // not an ID of the queue in state.json
    bytes += frameJournalEntry(encodeChanges(added.state, {.jobs = {job}}));
  }
  std::printf("journal          %.1f MiB, %d changes\n", bytes.size() / 1048576.0, changes);
  return writeFile(journalFile(work), bytes, 0600).has_value();
}

int run(int jobs, int journaled) {
  char tmpl[] = "/tmp/marvolin-state-load-XXXXXX";
  if (!::mkdtemp(tmpl)) return 1;
  const std::string folder = tmpl;
  {
    Engine e;
    fillQueue(e, jobs, 0);
    std::string text = encodeState(e.state);
    if (!makeDirs(folder + "/.vorn", 0700) || !writeFile(folder + "/.vorn/state.json", text, 0600)) return 1;
    std::printf("state.json       %.1f MiB, %d jobs\n", text.size() / 1048576.0, jobs);
  }
  if (journaled > 0 && !writeJournal(folder, journaled)) return 1;
  std::fflush(stdout);
  // A process of its own, so that the peak memory is the load's alone.
  pid_t child = ::fork();
  if (child == 0) {
    ::execl("/proc/self/exe", "marvolin-state-load", "--open", folder.c_str(), nullptr);
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  (void)removeAll(folder);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

}  // namespace
}  // namespace marvolin

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--open") return marvolin::openAndMeasure(argv[2]);
  return marvolin::run(argc > 1 ? std::atoi(argv[1]) : 300000, argc > 2 ? std::atoi(argv[2]) : 0);
}
