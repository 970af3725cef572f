// The records every subsystem shares: State (settings and queue), Job, Part and Command.
// Fields that begin with a capital letter are persisted and exposed under exactly their own
// names; what lives in memory only is in lower case. The description that follows each record
// lists its persisted fields in their order here, which is their order in JSON.
// Text fields whose values recur across a queue (words, hosts, folders, messages) are shared
// strings, so that each value is held once.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/described.h"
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

BOOST_DESCRIBE_STRUCT(Part, (), (Start, Pos, End, Busy))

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
  bool Interrupted = false;  // paused because Marvolin stopped (or crashed), not by the user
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
BOOST_DESCRIBE_STRUCT(Job, (), (ID, URL, Name, Host, Mode, Quality, Source, Status, Error, Validator,
                      SHA256, Size, Done, Speed, Created, IdleSeconds, Lanes, Target, Ceiling, Automatic,
                      Protocol, Phase, Dir, Mirrors, Expect, Referer, Owner, Ended, Sources, RetryAt,
                      Retries, Interrupted, Parts))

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

BOOST_DESCRIBE_STRUCT(State, (), (Jobs, Adaptive, Limit, Connections, Folder, RateLimit, SkipVerify,
                      AutoResume, Schedule, From, Until, HTTP3, Boost, Hosts, Devices, LAN, SignIn))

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

BOOST_DESCRIBE_STRUCT(Command, (), (Adaptive, Action, ID, URL, URLs, Mode, Quality, Limit, Connections, Dir,
                      RateLimit, SkipVerify, AutoResume, Mirrors, Expect, Referer, Schedule, HTTP3, Boost,
                      LAN, Delete, Code, From, Until, SignIn, Cookies))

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
