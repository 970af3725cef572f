// Running an external program to its end: by name with an argument list (never through a shell),
// its output read line by line, and killed when the caller's stop context ends.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"

namespace marvolin {

// Where the program's standard streams go.
enum class ProcessStreams {
  lines,    // input from the null device; output and errors into one pipe, handed over line by line
  console,  // the engine's own console, so that the user sees the output and answers prompts there
  apart,    // input from the null device; output and errors in two pipes, each handed over line by line
};

struct ProcessLaunch {
  std::string program;            // looked up on the search path
  std::vector<std::string> args;  // without the program's own name
  std::string workDir;            // "" keeps the engine's own working folder
  ProcessStreams streams = ProcessStreams::lines;
  // After the program exits, how long its output is still read: a child it left behind may hold
  // the pipe open for ever.
  Clock::duration drainLimit = std::chrono::seconds(3);
  std::size_t maxLine = 1 << 20;  // a longer line ends the reading
  // How long a stopped program may take to end on its own once asked to (SIGTERM to its group),
  // for programs that save their state on the way out; then it is killed. 0 kills at once.
  Clock::duration stopGrace = Clock::duration::zero();
};

struct ProcessExit {
  int status = 0;            // the exit status, or 128 + the signal that ended the program
  bool lineTooLong = false;  // the reading stopped at a line longer than `maxLine`, and the program with it
  bool success() const { return status == 0; }
};

// Called for each line of output, without its line end; a carriage return also ends a line, so
// a progress readout that rewrites itself arrives as lines. Empty lines are not passed on.
using LineHandler = std::function<void(std::string_view line)>;

// Starts the program and returns when it has exited. With `ProcessStreams::apart` the error lines
// go to `onErrorLine` and the output lines to `onLine`. When `ctx` stops, the program and the
// processes it started are killed (after `stopGrace`); the caller tells a stop from a failure by
// `ctx.stopped()`.
// Errors are those of finding or starting the program, in the platform's words.
Result<ProcessExit> runProcess(const Context& ctx, const ProcessLaunch& launch, const LineHandler& onLine = {},
                               const LineHandler& onErrorLine = {});

}  // namespace marvolin
