// A program started as a child process for end-to-end tests, with its standard streams on pipes,
// an environment and a working folder of the test's choosing. Every wait is bounded.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace marvolin::test {

struct ChildOptions {
  std::vector<std::string> args;                          // after the program's name
  std::map<std::string, std::optional<std::string>> env;  // changes: a value, or none to unset
  std::string cwd;                                        // "" keeps the test's own
};

class ChildProcess {
 public:
  ChildProcess(const std::string& program, const ChildOptions& options);
  ~ChildProcess();  // kills the child if it still runs
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool started() const { return spawned_; }
  pid_t pid() const { return pid_; }  // -1 once it was reaped
  // The next line of standard output, without its end; "" when none came within `wait`.
  std::string readLine(std::chrono::milliseconds wait = std::chrono::seconds(20));
  void closeStdin();
  void signal(int sig);
  // The exit status once the child ended within `wait` (a signal death counts as none).
  std::optional<int> wait(std::chrono::milliseconds wait = std::chrono::seconds(20));
  // What the child wrote to standard output beyond the lines read, and to standard error: only
  // once it ended (they read to the end of the stream).
  std::string restOfStdout();
  std::string stderrText();
  // What the child wrote to standard error so far, without waiting for more: it may still run.
  std::string stderrSoFar();

 private:
  std::string drain(int& fd);

  pid_t pid_ = -1;
  bool spawned_ = false;
  std::optional<int> status_;
  int in_ = -1, out_ = -1, err_ = -1;
  std::string outBuffer_;
};

}  // namespace marvolin::test
