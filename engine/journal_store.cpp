#include "engine/journal_store.h"

#include <algorithm>

#include "engine/journal.h"
#include "engine/state_journal.h"
#include "platform/file.h"
#include "platform/path.h"

namespace marvolin {

namespace {

// A journal this large is folded at the next change, or at the size of the state itself, so that
// the whole saves cost a constant share of the journaled bytes.
constexpr std::int64_t minFold = std::int64_t{1} << 20;

// Makes `base` a second name of `target`, or removes it when `target` is "".
bool linkBase(const std::string& base, const std::string& target) {
  (void)removeFile(base);
  return target.empty() || hardLink(target, base).has_value();
}

}  // namespace

std::string journalFile(const std::string& workDir) { return joinPath(workDir, "journal"); }
std::string journalBaseFile(const std::string& workDir) { return joinPath(workDir, "journal.base"); }
std::string damagedJournalFile(const std::string& workDir) { return joinPath(workDir, "journal.damaged"); }

bool openJournal(Engine& e, const std::string& used) {
  const std::string work = e.workDir(), path = journalFile(work), base = journalBaseFile(work);
  e.journal = nullptr;
  e.foldAt = std::max(minFold, used.empty() ? 0 : plainFileSize(used).value_or(0));
  // Without any state the journal may follow no document at all: that of a folder's first life.
  const bool follows = used.empty() ? !exists(base) : sameFile(base, used);
  JournalContent content;
  if (follows)
    if (auto bytes = readFile(path)) content = readJournalBytes(*bytes);
  if (!content.entries.empty()) {
    ChangeReplay replay(e.state);
    for (const std::string& entry : content.entries)
      if (!replay.apply(entry)) content.damaged = true;  // whole, yet not ours to read
    replay.finish();
  }
  if (content.damaged) {
    (void)renameReplace(path, damagedJournalFile(work));
    content.wholeEnd = 0;
  }
  // A journal that follows another state holds nothing that state lacks; it starts again empty,
  // and only then follows the state in use.
  auto journal = Journal::open(path, follows ? content.wholeEnd : 0);
  if (!journal) return content.damaged;
  if (!follows && !linkBase(base, used)) return content.damaged;
  e.journal = std::move(*journal);
  ++e.journalTerm;
  return content.damaged;
}

void restartJournal(Engine& e, const std::string& written, std::int64_t bytes) {
  const std::string work = e.workDir();
  e.foldAt = std::max(minFold, bytes);
  std::shared_ptr<Journal> journal = std::move(e.journal);
  e.journal = nullptr;
  // Emptied before it follows the new file: changes that the new file holds already, replayed over
  // it at start-up, would take back whatever came after them.
  if (journal) {
    if (!journal->clear()) return;
  } else {
    auto opened = Journal::open(journalFile(work), 0);
    if (!opened) return;
    journal = std::move(*opened);
  }
  if (!linkBase(journalBaseFile(work), written)) return;
  e.journal = std::move(journal);
  ++e.journalTerm;
}

}  // namespace marvolin
