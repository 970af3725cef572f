// The JSON form of the records: persisted state.json and decoded commands.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/json_writer.h"
#include "model/records.h"

namespace boost::json {
class value;
}

namespace marvolin {

void writeValue(JsonWriter& w, const JobPtr& job);

// The whole State as compact JSON, the content of state.json.
std::string encodeState(const State& state);
// The same document handed to `sink` in pieces of about a megabyte as it is made, so that a large
// queue is never whole in memory; the first failure of `sink` is the result.
Result<> encodeStateInPieces(const State& state, const std::function<Result<>(std::string_view)>& sink);
// Reads `text` over `state` (keys that are missing keep what `state` holds). On error `state`
// is left unchanged and the error carries the decoder's text.
Result<> decodeState(std::string_view text, State& state);
// {"ID": ...}: the answer that names the job a request made.
std::string idAnswer(const Job& job);
// Decodes the JSON body of an action request.
Result<Command> decodeCommand(std::string_view text);

Result<> readValue(const boost::json::value& v, JobPtr& job);

}  // namespace marvolin
