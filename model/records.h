// The records every subsystem shares: State (settings and queue), Job, Part and Command.
// Fields that begin with a capital letter are persisted and exposed under exactly their own
// names; what lives in memory only is in lower case. Their order here is their order in JSON.
// Text fields whose values recur across a queue (words, hosts, folders, messages) are shared
// strings, so that each value is held once.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/shared_string.h"

namespace marvolin {

class OutputFile;  // platform/file.h
struct Origin;     // transfer/sources.h: one source (the link or a mirror) of a file job's run

// One byte range of a segmented download. Complete when Pos >= End.
struct Part {
  std::int64_t Start = 0;
  std::int64_t Pos = 0;
  std::int64_t End = 0;
  bool Busy = false;

  std::int64_t reserved = 0;  // end (exclusive) of the stretch the working stream requested
  int failures = 0;           // consecutive failures of streams on this range
  int slow = 0;               // slow samples of the stream on this range
};

template <class V, class P>
  requires std::same_as<std::remove_const_t<P>, Part>
void describe(V&& v, P& p) {
  v("Start", p.Start);
  v("Pos", p.Pos);
  v("End", p.End);
  v("Busy", p.Busy);
}

// What a job holds in this process's memory only, never persisted: the state of its runs.
struct JobRun {
  std::string cookies;                           // for the video tool
  std::vector<std::shared_ptr<Origin>> sources;  // the sources of the current run
  bool requeue = false;                          // stopped by the schedule window: back to "queued"
  std::string source;                            // the address actually fetched when it differs from URL
  std::map<std::string, std::string> headers;    // request headers that go with `source`
  std::function<void()> cancel;                  // present exactly while a runner owns the job
  std::shared_ptr<OutputFile> file;              // output file of a running download; flushed by save
  std::int64_t prev = 0;                         // Done at the previous tick
  std::int64_t laneRate = 0;                     // smoothed bytes per second of one stream
};

struct Job {
  std::string ID;
  std::string URL;
  std::string Name;
  SharedString Host;
  SharedString Mode;
  SharedString Quality;
  SharedString Source;
  SharedString Status;
  SharedString Error;
  std::string Validator;
  std::string SHA256;
  std::int64_t Size = 0;
  std::int64_t Done = 0;
  std::int64_t Speed = 0;
  std::int64_t Created = 0;
  int IdleSeconds = 0;
  int Lanes = 0;
  int Target = 0;
  int Ceiling = 0;
  bool Automatic = false;
  SharedString Protocol;
  SharedString Phase;
  SharedString Dir;
  std::vector<std::string> Mirrors;
  std::string Expect;
  SharedString Referer;
  SharedString Owner;
  std::int64_t Ended = 0;
  int Sources = 0;
  std::int64_t RetryAt = 0;
  int Retries = 0;
  std::vector<Part> Parts;

  // What the job holds in this process only, while it runs and between its runs; made on first
  // change, so that a large queue of jobs that never ran here carries none of it.
  const JobRun& run() const;
  JobRun& mutableRun();

  bool active() const { return static_cast<bool>(run().cancel); }
  // The address to fetch: the run's `source` when set, else URL.
  const std::string& link() const { return run().source.empty() ? URL : run().source; }

 private:
  std::unique_ptr<JobRun> run_;
};

inline const JobRun& Job::run() const {
  static const JobRun none;
  return run_ ? *run_ : none;
}

inline JobRun& Job::mutableRun() {
  if (!run_) run_ = std::make_unique<JobRun>();
  return *run_;
}

// The persisted field list of a Job, in order. `Parts` comes where the persisted form puts it.
template <class V, class J>
  requires std::same_as<std::remove_const_t<J>, Job>
void describe(V&& v, J& j) {
  v("ID", j.ID);
  v("URL", j.URL);
  v("Name", j.Name);
  v("Host", j.Host);
  v("Mode", j.Mode);
  v("Quality", j.Quality);
  v("Source", j.Source);
  v("Status", j.Status);
  v("Error", j.Error);
  v("Validator", j.Validator);
  v("SHA256", j.SHA256);
  v("Size", j.Size);
  v("Done", j.Done);
  v("Speed", j.Speed);
  v("Created", j.Created);
  v("IdleSeconds", j.IdleSeconds);
  v("Lanes", j.Lanes);
  v("Target", j.Target);
  v("Ceiling", j.Ceiling);
  v("Automatic", j.Automatic);
  v("Protocol", j.Protocol);
  v("Phase", j.Phase);
  v("Dir", j.Dir);
  v("Mirrors", j.Mirrors);
  v("Expect", j.Expect);
  v("Referer", j.Referer);
  v("Owner", j.Owner);
  v("Ended", j.Ended);
  v("Sources", j.Sources);
  v("RetryAt", j.RetryAt);
  v("Retries", j.Retries);
  v("Parts", j.Parts);
}

using JobPtr = std::shared_ptr<Job>;

struct State {
  std::vector<JobPtr> Jobs;  // newest first; always written as a list
  bool Adaptive = true;
  int Limit = 3;
  int Connections = 64;
  std::string Folder;
  std::int64_t RateLimit = 0;
  bool SkipVerify = false;
  bool AutoResume = false;
  bool Schedule = false;
  int From = 0;
  int Until = 0;
  bool HTTP3 = false;
  bool Boost = true;
  std::map<std::string, int> Hosts;
  std::map<std::string, std::int64_t> Devices;
  bool LAN = false;
  std::string SignIn;
};

template <class V, class S>
  requires std::same_as<std::remove_const_t<S>, State>
void describe(V&& v, S& s) {
  v("Jobs", s.Jobs);
  v("Adaptive", s.Adaptive);
  v("Limit", s.Limit);
  v("Connections", s.Connections);
  v("Folder", s.Folder);
  v("RateLimit", s.RateLimit);
  v("SkipVerify", s.SkipVerify);
  v("AutoResume", s.AutoResume);
  v("Schedule", s.Schedule);
  v("From", s.From);
  v("Until", s.Until);
  v("HTTP3", s.HTTP3);
  v("Boost", s.Boost);
  v("Hosts", s.Hosts);
  v("Devices", s.Devices);
  v("LAN", s.LAN);
  v("SignIn", s.SignIn);
}

// An action request from the dashboard, the browser extension or the phone app.
struct Command {
  bool Adaptive = false;
  std::string Action;
  std::string ID;
  std::string URL;
  std::vector<std::string> URLs;  // "add" of several links at once, each its own job
  std::string Mode;
  std::string Quality;
  int Limit = 0;
  int Connections = 0;
  std::string Dir;
  std::int64_t RateLimit = 0;
  bool SkipVerify = false;
  bool AutoResume = false;
  std::vector<std::string> Mirrors;
  std::string Expect;
  std::string Referer;
  bool Schedule = false;
  bool HTTP3 = false;
  bool Boost = false;
  bool LAN = false;
  bool Delete = false;
  std::string Code;
  int From = 0;
  int Until = 0;
  std::string SignIn;
  std::string Cookies;
};

template <class V, class C>
  requires std::same_as<std::remove_const_t<C>, Command>
void describe(V&& v, C& c) {
  v("Adaptive", c.Adaptive);
  v("Action", c.Action);
  v("ID", c.ID);
  v("URL", c.URL);
  v("URLs", c.URLs);
  v("Mode", c.Mode);
  v("Quality", c.Quality);
  v("Limit", c.Limit);
  v("Connections", c.Connections);
  v("Dir", c.Dir);
  v("RateLimit", c.RateLimit);
  v("SkipVerify", c.SkipVerify);
  v("AutoResume", c.AutoResume);
  v("Mirrors", c.Mirrors);
  v("Expect", c.Expect);
  v("Referer", c.Referer);
  v("Schedule", c.Schedule);
  v("HTTP3", c.HTTP3);
  v("Boost", c.Boost);
  v("LAN", c.LAN);
  v("Delete", c.Delete);
  v("Code", c.Code);
  v("From", c.From);
  v("Until", c.Until);
  v("SignIn", c.SignIn);
  v("Cookies", c.Cookies);
}

// Status, mode and source words.
namespace status {
inline constexpr const char* queued = "queued";
inline constexpr const char* running = "running";
inline constexpr const char* pausing = "pausing";
inline constexpr const char* paused = "paused";
inline constexpr const char* verifying = "verifying";
inline constexpr const char* finished = "finished";
inline constexpr const char* failed = "failed";
}  // namespace status

namespace mode {
inline constexpr const char* file = "file";
inline constexpr const char* video = "video";
inline constexpr const char* torrent = "torrent";
}  // namespace mode

namespace source {
inline constexpr const char* dashboard = "Dashboard";
inline constexpr const char* chrome = "Chrome";
inline constexpr const char* phone = "Phone";
inline constexpr const char* chromeCapture = "Chrome capture";
}  // namespace source

}  // namespace marvolin
