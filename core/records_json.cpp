#include "model/records_json.h"

#include <type_traits>

#include "base/json_reader.h"

namespace marvolin {

void writeValue(JsonWriter& w, const JobPtr& job) {
  if (!job) return w.null();
  writeValue(w, *job);
}

Result<> readValue(const boost::json::value& v, JobPtr& job) {
  auto j = std::make_shared<Job>();
  if (auto r = readValue(v, *j); !r) return r;
  job = std::move(j);
  return {};
}

Result<> encodeStateInPieces(const State& state, const std::function<Result<>(std::string_view)>& sink) {
  constexpr std::size_t pieceBytes = 1 << 20;
  JsonWriter w;
  w.reserve(pieceBytes + 64 * 1024);
  FieldWriter fields(w);
  Result<> passed;
  auto pass = [&] {
    if (passed) passed = sink(w.written());
    w.dropWritten();
  };
  w.beginObject();
  describe(
      [&](std::string_view name, const auto& field) {
        if constexpr (std::is_same_v<std::decay_t<decltype(field)>, std::vector<JobPtr>>) {
          w.key(name);  // the queue is a list even when empty
          w.beginArray();
          for (const auto& job : field) {
            writeValue(w, job);
            if (w.written().size() >= pieceBytes) pass();
          }
          w.endArray();
        } else {
          fields(name, field);
        }
      },
      state);
  w.endObject();
  pass();
  return passed;
}

std::string encodeState(const State& state) {
  std::string text;
  (void)encodeStateInPieces(state, [&](std::string_view piece) -> Result<> {
    text += piece;
    return {};
  });
  return text;
}

Result<> decodeState(std::string_view text, State& state) {
  auto doc = parseJson(text);
  if (!doc) return fail(doc.error());
  State next = state;
  if (auto r = readValue(*doc, next); !r) return r;
  state = std::move(next);
  return {};
}

Result<Command> decodeCommand(std::string_view text) {
  auto doc = parseJson(text);
  if (!doc) return fail(doc.error());
  Command c;
  if (auto r = readValue(*doc, c); !r) return fail(r.error());
  return c;
}

std::string idAnswer(const Job& job) {
  JsonWriter w;
  w.beginObject();
  w.key("ID");
  w.string(job.ID);
  w.endObject();
  return w.take();
}

}  // namespace marvolin
