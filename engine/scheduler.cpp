#include "engine/scheduler.h"

#include <algorithm>
#include <ctime>
#include <mutex>
#include <system_error>
#include <thread>

#include "engine/runner.h"
#include "engine/store.h"
#include "media/capture_intake.h"

namespace marvolin {

namespace {

constexpr int sweepPeriod = 60;  // ticks between two sweeps of the phones' old jobs

int minuteOfDay(WallClock::time_point t) {
  std::time_t seconds = WallClock::to_time_t(t);
  std::tm local{};
  localtime_r(&seconds, &local);
  return local.tm_hour * 60 + local.tm_min;
}

// Hands a queued job to a new runner thread with a stop context of its own.
bool start(Engine& e, const JobPtr& job) {
  Context ctx;
  Job& j = *job;
  j.mutableRun().cancel = [ctx] { ctx.stop(); };
  j.mutableRun().prev = j.Done;
  j.mutableRun().laneRate = 0;
  j.IdleSeconds = 0;
  j.Ceiling = e.state.Connections;
  j.Automatic = e.state.Adaptive;
  j.Phase = "Connecting";
  j.Protocol.clear();
  j.Target = 0;
  j.Status = status::running;
  j.Error.clear();
  j.Interrupted = false;
  e.wg.add();
  int connections = e.state.Connections;
  try {
    std::thread([&e, ctx, job, connections] { run(e, ctx, job, connections); }).detach();
    return true;
  } catch (const std::system_error& ex) {  // no thread to be had: the run fails at once
    j.mutableRun().cancel = nullptr;
    j.Phase.clear();
    j.Status = status::failed;
    j.Error = ex.what();
    e.wg.done();
    return false;
  }
}

// One second of throughput for an active job: speed, idle time and the per-stream rate.
std::int64_t sample(Job& j) {
  std::int64_t bytes = j.Done - j.run().prev;
  j.Speed = std::max<std::int64_t>(bytes, 0);
  j.IdleSeconds = bytes > 0 ? 0 : j.IdleSeconds + 1;
  j.mutableRun().prev = j.Done;
  if (j.Lanes > 1 && j.Speed > 0) {
    std::int64_t perLane = j.Speed / j.Lanes;
    j.mutableRun().laneRate = j.run().laneRate == 0 ? perLane : (perLane + 3 * j.run().laneRate) / 4;
  }
  return j.Speed;
}

// Closes one second of the figures: the active runs' `fresh` bytes and those carried by runs that
// ended since the last tick.
void countSecond(Throughput& t, std::int64_t fresh) {
  t.received += fresh;
  std::int64_t second = t.carry + fresh;
  t.carry = 0;
  t.peak = std::max(t.peak, second);
  std::shift_left(t.history.begin(), t.history.end(), 1);
  t.history.back() = second;
}

void followWindow(Engine& e) {
  if (!e.state.Schedule) return;
  if (allowed(e)) return schedule(e);
  for (const auto& job : e.state.Jobs)
    if (job->active() && job->Status == status::running && !job->run().requeue) {
      job->mutableRun().requeue = true;
      job->run().cancel();
    }
}

}  // namespace

bool allowed(const Engine& e) {
  const State& s = e.state;
  if (!s.Schedule || s.From == s.Until) return true;
  int m = minuteOfDay(e.now());
  if (s.From < s.Until) return s.From <= m && m < s.Until;
  return m >= s.From || m < s.Until;
}

void schedule(Engine& e) {
  if (e.closing || !allowed(e)) return;
  auto& jobs = e.state.Jobs;
  int running =
      static_cast<int>(std::count_if(jobs.begin(), jobs.end(), [](const JobPtr& j) { return j->active(); }));
  std::int64_t now = unixMillis(e.now());
  for (auto it = jobs.rbegin(); it != jobs.rend() && running < e.state.Limit; ++it) {
    const JobPtr& job = *it;
    if (job->Status == status::queued && !job->active() && now >= job->RetryAt && start(e, job)) ++running;
  }
}

void tick(Engine& e) {
  std::lock_guard lk(e.mu);
  std::int64_t now = unixMillis(e.now());
  bool due = false;
  for (const auto& job : e.state.Jobs)
    if (job->RetryAt > 0 && job->RetryAt <= now && job->Status == status::queued) {
      job->RetryAt = 0;
      due = true;
    }
  if (due) schedule(e);
  sweepCaptures(e);

  std::int64_t fresh = 0;  // bytes of the runs still active; ended runs credited `received` already
  for (const auto& job : e.state.Jobs)
    if (job->active()) fresh += sample(*job);
  countSecond(e.throughput, fresh);
  if (e.service && ++e.devices.sweepTick % sweepPeriod == 0 && e.sweep) e.sweep(e);
  followWindow(e);
}

void stop(Engine& e) {
  {
    std::lock_guard lk(e.mu);
    e.closing = true;
    for (const auto& job : e.state.Jobs)
      if (job->active()) job->run().cancel();
  }
  e.wg.wait();
  std::lock_guard lk(e.mu);
  save(e);
}

}  // namespace marvolin
