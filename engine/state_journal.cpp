/*
 * Turns a group of queue and settings changes into one JSON array, and plays such arrays back over
 * a loaded state. Replay changes jobs in place through a map from ID to slot, so the state's job
 * vector must not be resized between construction and the final step. Until then new jobs wait in
 * a separate deque and dropped ones leave null slots, which the final step skips as it builds the
 * queue.
 */
#include "engine/state_journal.h"

#include <map>
#include <optional>
#include <utility>

#include "base/json_reader.h"
#include "base/json_writer.h"
#include "model/records_json.h"

namespace marvolin {

std::string encodeChanges(State& state, const Changes& changes) {
  std::string out = "[";
  auto append = [&out](const std::string& change) {
    // The size exceeds 1 once something follows the bracket, so the first change gets no comma and
    // no changes at all give "[]".
    if (out.size() > 1) out += ',';
    out += change;
  };
  // One change: an object of the one key `kind`.
  auto put = [&append](const char* kind, const auto& value) {
    JsonWriter w;
    w.beginObject();
    w.plainKey(kind);
    writeValue(w, value);
    w.endObject();
    append(w.take());
  };
  for (const JobPtr& job : changes.jobs) put("Job", job);
  for (const std::string& id : changes.dropped) put("Drop", id);
  if (!changes.devices.empty()) {
    std::map<std::string, std::int64_t> devices;
    // An ID missing from state.Devices is skipped, so the object may come out empty.
    for (const std::string& id : changes.devices)
      if (auto it = state.Devices.find(id); it != state.Devices.end()) devices.insert(*it);
    put("Devices", devices);
  }
  if (changes.settings) {
    std::vector<JobPtr> queue;
    std::swap(queue, state.Jobs);
    std::string settings = encodeState(state);
    std::swap(queue, state.Jobs);
    append("{\"Settings\":" + settings + "}");
  }
  return out + "]";
}

ChangeReplay::ChangeReplay(State& state) : state_(state) {
  slots_.reserve(state.Jobs.size());
  for (JobPtr& job : state.Jobs)
    if (job) slots_[job->ID] = &job;
}

Result<> ChangeReplay::apply(std::string_view entry) {
  auto doc = parseJson(entry);
  if (!doc) return fail(doc.error());
  if (!doc->is_array()) return fail("a journal entry is not a list of changes");
  // Decoded whole before any of it is applied: an entry is one group of changes.
  std::vector<JobPtr> jobs;
  std::vector<std::string> dropped;
  std::optional<State> settings;
  std::map<std::string, std::int64_t> devices;
  for (const boost::json::value& change : doc->get_array()) {
    if (!change.is_object()) return fail("a journal change is not an object");
    const boost::json::object& obj = change.get_object();
    if (const auto* v = findKey(obj, "Job")) {
      JobPtr job;
      if (auto r = readValue(*v, job); !r) return r;
      jobs.push_back(std::move(job));
    } else if (const auto* d = findKey(obj, "Drop")) {
      std::string id;
      if (auto r = readValue(*d, id); !r) return r;
      dropped.push_back(std::move(id));
    } else if (const auto* s = findKey(obj, "Settings")) {
      // Read over the settings as they stand, without the queue: the entry's own (empty) queue
      // is not the queue.
      std::vector<JobPtr> queue;
      std::swap(queue, state_.Jobs);
      State next = state_;
      // Swapped back before readValue, whose failure returns early and must leave the queue in
      // place.
      std::swap(queue, state_.Jobs);
      if (auto r = readValue(*s, next); !r) return r;
      next.Jobs.clear();
      settings = std::move(next);
    } else if (const auto* r = findKey(obj, "Devices")) {
      if (auto read = readValue(*r, devices); !read) return read;
    }
  }
  for (JobPtr& job : jobs) {
    JobPtr* place = nullptr;
    if (auto slot = slots_.find(job->ID); slot != slots_.end()) {
      place = slot->second;
      slots_.erase(slot);  // its key views the ID of the job about to go
      *place = std::move(job);
    } else {
      added_.push_back(std::move(job));
      place = &added_.back();
    }
    slots_.emplace((*place)->ID, place);
  }
  // Drops run after the jobs, so an ID in both lists of one entry ends up out of the queue. The
  // slot stays as a null, since erasing it would shift jobs that slots_ points to.
  for (const std::string& id : dropped) {
    auto slot = slots_.find(id);
    if (slot == slots_.end()) continue;
    JobPtr* place = slot->second;
    slots_.erase(slot);
    *place = nullptr;
  }
  if (settings) {
    // Moving the vector hands over its buffer, so the pointers in slots_ stay valid.
    settings->Jobs = std::move(state_.Jobs);
    state_ = std::move(*settings);
  }
  for (auto& [id, at] : devices) state_.Devices[id] = at;
  return {};
}

void ChangeReplay::finish() {
  std::vector<JobPtr> queue;
  queue.reserve(added_.size() + state_.Jobs.size());
  // Walked backwards, so the latest addition comes first: adding A, then B, to a queue of X gives
  // B, A, X.
  for (auto it = added_.rbegin(); it != added_.rend(); ++it)
    if (*it) queue.push_back(std::move(*it));
  for (JobPtr& job : state_.Jobs)
    if (job) queue.push_back(std::move(job));
  state_.Jobs = std::move(queue);
  added_.clear();
  slots_.clear();
}

}  // namespace marvolin
