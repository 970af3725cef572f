// How the journal of changes (engine/journal.h, engine/state_journal.h) sits beside state.json.
// The journal "journal" in the work folder holds the changes made since one particular state
// document was written, and "journal.base" is a second name (a hard link) of that very document,
// so start-up can tell whether the journal follows the state it loaded: after a save folded the
// journal into a new state.json but crashed before emptying it, the journal follows the state
// before, whose changes the new one already holds, and is dropped. Where the file system has no
// hard links, nothing is journaled and every change saves the whole state.
#pragma once

#include <cstdint>
#include <string>

#include "base/error.h"
#include "engine/engine.h"

namespace marvolin {

std::string journalFile(const std::string& workDir);       // "journal"
std::string journalBaseFile(const std::string& workDir);   // "journal.base"
std::string damagedJournalFile(const std::string& workDir);  // "journal.damaged"

// At start-up, after `used` (the state file that was loaded; "" when none) was read into e.state:
// replays the journal when it follows `used` and opens it for the changes to come. True when the
// state in memory must be saved whole before anything else: the journal was damaged in its
// middle, and its readable changes were taken (the damaged file is kept as "journal.damaged").
// False also when nothing is left to replay. Failures leave changes to whole saves.
bool openJournal(Engine& e, const std::string& used);

// After a save wrote the whole state to `written` (state.json, or the temporary file that could
// not replace it), `bytes` long: empties the journal and makes it follow that file.
void restartJournal(Engine& e, const std::string& written, std::int64_t bytes);

}  // namespace marvolin
