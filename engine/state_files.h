// state.json and the files beside it in the work folder. Every save writes a temporary file of its
// own ("state.tmp-" and a random suffix), so that two saves can never write into one file, and
// then puts it in state.json's place, keeping the state.json it replaces as "state.bak" (a second
// name of the same file: nothing is copied), so that a state.json that something else damaged costs
// at most one save. A save whose replace failed leaves its whole temporary file behind, newer than
// state.json; start-up takes the newest such file that holds a whole state document.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "base/error.h"
#include "platform/file.h"

namespace marvolin {

std::string stateFile(const std::string& workDir);    // "state.json"
std::string stateBackup(const std::string& workDir);  // "state.bak"

// Writes what `produce` hands its sink as the new state.json of `workDir`. `pending` names the
// temporary file of an earlier save whose replace failed, or is empty: it goes once a newer file
// takes its place. When this replace fails, the new file is kept and becomes `pending`; a file
// that could not be written whole is removed.
Result<> replaceState(const std::string& workDir, const std::function<Result<>(const PieceSink&)>& produce,
                      std::string& pending);

// The temporary files that earlier saves left in `workDir`: those written after its state.json
// (all of them when there is none), newest first, and the others, which are of no use. The older
// fixed name "state.tmp" counts too.
struct LeftoverStates {
  std::vector<std::string> newer;
  std::vector<std::string> older;
};
LeftoverStates findLeftoverStates(const std::string& workDir);

// Puts the leftover `temp`, found whole, in state.json's place, as its save meant to. False when
// the replace fails again; the file then stays for the next save.
bool adoptLeftoverState(const std::string& workDir, const std::string& temp);

}  // namespace marvolin
