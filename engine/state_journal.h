// The changes that the journal (engine/journal.h) records between two saves of state.json, in the
// records' own JSON form: one entry is a list of changes that arrived together, each a whole job
// ({"Job": {...}}, added or changed), a job taken out ({"Drop": ID}), the settings
// ({"Settings": {...}}, the state document without its queue) or phones registered
// ({"Devices": {ID: time, ...}}, added to the state's own). Replaying them in order over the
// state.json they followed gives the queue as it was after the last of them.
#pragma once

#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/error.h"
#include "model/records.h"

namespace marvolin {

// What one change touched.
struct Changes {
  std::vector<JobPtr> jobs;          // added or changed: recorded whole
  std::vector<std::string> dropped;  // IDs of jobs taken out of the queue
  bool settings = false;             // the settings changed
  std::vector<std::string> devices;  // IDs of phones registered, recorded with their time
};

// The journal entry for `changes` of `state`. `state` is only borrowed: its queue is set aside
// while the settings are written, and put back.
std::string encodeChanges(State& state, const Changes& changes);

// Applies journal entries to a state loaded from state.json. A job of an entry that the queue
// does not hold yet is new, and goes to the front in the order the entries add them.
class ChangeReplay {
 public:
  explicit ChangeReplay(State& state);
  // Applies one entry; an entry that does not decode changes nothing and gives the decoder's text.
  Result<> apply(std::string_view entry);
  // Puts the queue together; call once, after the last entry.
  void finish();

 private:
  State& state_;
  std::deque<JobPtr> added_;  // in the order they came; a deque keeps slots_ valid as it grows
  // Where each job of the queue sits, by its ID (a view of the ID of the job in that slot, so a
  // large queue costs no copy of its IDs).
  std::unordered_map<std::string_view, JobPtr*> slots_;
};

}  // namespace marvolin
