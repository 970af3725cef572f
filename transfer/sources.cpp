#include "transfer/sources.h"

#include <algorithm>

#include "transfer/errors.h"
#include "transfer/parallel_errors.h"

namespace marvolin {

namespace {
constexpr int kUnmeasuredMirrorStreams = 2;  // streams an unmeasured mirror may carry at once
constexpr double kFarSlower = 4;             // a source this many times slower than the best gets none
constexpr double kShortestMeasure = 0.2;     // seconds a stream must run to be measured
constexpr int kMirrorFailures = 3;           // consecutive failures that drop a mirror
}  // namespace

std::shared_ptr<Origin> pick(const Job& job) {
  double best = 0;
  for (const auto& s : job.run().sources)
    if (!s->dead) best = std::max(best, s->rate);
  std::shared_ptr<Origin> choice;
  double choiceScore = 0;
  for (const auto& s : job.run().sources) {
    if (s->dead) continue;
    double value;
    if (s->rate == 0) {
      // Unmeasured sources count as fast as the best one, but a mirror gets few streams until measured.
      if (!s->primary && s->active >= kUnmeasuredMirrorStreams) continue;
      value = std::max(best, 1.0);
    } else {
      if (best > kFarSlower * s->rate) continue;
      value = s->rate;
    }
    double score = value / (s->active + 1);
    if (!choice || score > choiceScore) {
      choice = s;
      choiceScore = score;
    }
  }
  if (!choice && !job.run().sources.empty()) return job.run().sources.front();
  return choice;
}

Result<> account(Job& job, Origin& source, std::int64_t moved, double seconds, const Result<>& outcome,
                 bool stopped) {
  --source.active;
  if (moved >= 1 && seconds > kShortestMeasure) {
    double r = static_cast<double>(moved) / seconds;
    source.rate = source.rate == 0 ? r : (2 * source.rate + r) / 3;
  }
  if (outcome) {
    source.fails = 0;
    return outcome;
  }
  const Error& err = outcome.error();
  if (stopped || ofKind(err, ErrorKind::slow) || source.primary || isWorkFileFailure(err)) return outcome;
  ++source.fails;
  if (!source.dead && (source.fails >= kMirrorFailures || ofKind(err, ErrorKind::changed) ||
                       ofKind(err, ErrorKind::noRanges))) {
    source.dead = true;
    --job.Sources;
  }
  return fail(errMirror);
}

}  // namespace marvolin
