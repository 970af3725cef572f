// The real marvolin binary as a child process for end-to-end tests: started in a folder of its
// own with a home folder of its own, reached only through the address it prints.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace marvolin::test {

class EngineProcess {
 public:
  // Starts the binary with `--dir DIR --port PORT` and the extra arguments, HOME set to `home`
  // and MARVOLIN_ALLOW_LOOPBACK=1, and waits for the address line. A failure is reported
  // through `error()`.
  EngineProcess(const std::string& dir, const std::string& home, int port, std::vector<std::string> extra = {});
  ~EngineProcess();  // kills the process if it still runs
  EngineProcess(const EngineProcess&) = delete;
  EngineProcess& operator=(const EngineProcess&) = delete;

  bool started() const { return !address_.empty(); }
  const std::string& error() const { return error_; }
  int port() const { return port_; }
  const std::string& key() const { return key_; }
  // "127.0.0.1:PORT", what the engine expects in "Host".
  std::string hostPort() const;

  void signal(int sig);
  // Waits for the process to end (at most `seconds`); its exit status, or none when it was
  // killed by a signal or did not end in time.
  std::optional<int> wait(int seconds);
  bool running();

 private:
  pid_t pid_ = -1;
  int port_;
  int output_ = -1;  // kept open so that the engine can always write to its standard output
  std::string address_, key_, error_;
};

// A TCP port on 127.0.0.1 that was free a moment ago.
int freePort();

}  // namespace marvolin::test
