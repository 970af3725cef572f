// The state document that the dashboard reads once a second: the queue without its links, the
// throughput, the settings and the facts the dashboard shows.
#pragma once

#include <string>

#include "base/json_writer.h"
#include "engine/engine.h"

namespace marvolin {

// How much of a job a client is shown. Neither view carries a link; a phone of the service
// learns nothing of where a job came from, where it lies or whose it is.
enum class JobView { dashboard, phone };
// Writes `job` in its JSON form, as `view` shows it.
void writeShownJob(JsonWriter& w, const Job& job, JobView view);

// The document as compact JSON, keys sorted. Caller holds the engine lock.
std::string stateDocument(const Engine& e);

}  // namespace marvolin
