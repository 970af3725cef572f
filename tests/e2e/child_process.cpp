/*
 * Starts a program with its standard streams on pipes, then lets a test read its output, signal it
 * and reap it. The field pid_ ties the methods together: it is positive while the child is
 * unreaped and -1 afterwards, and signal(), wait() and the destructor act only on a positive one.
 * Output read past a line's end waits in outBuffer_, which readLine() and restOfStdout() share.
 */
#include "tests/e2e/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>
#include <utility>

extern char** environ;

namespace marvolin::test {

namespace {

std::vector<std::string> environmentWith(const std::map<std::string, std::optional<std::string>>& changes) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string kv(*e);
    // Each name in `changes` is dropped here, whether it gets a new value or none, so the loop
    // below can't add a duplicate.
    if (!changes.count(kv.substr(0, kv.find('=')))) env.push_back(kv);
  }
  for (const auto& [name, value] : changes)
    if (value) env.push_back(name + "=" + *value);
  return env;
}

// The result points into the strings of `list`, which must stay alive and unchanged until the
// spawn returns. The null marks the array's end.
std::vector<char*> pointers(std::vector<std::string>& list) {
  std::vector<char*> out;
  for (auto& s : list) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

}  // namespace

ChildProcess::ChildProcess(const std::string& program, const ChildOptions& options) {
  int in[2], out[2], err[2];
  // Close-on-exec keeps the test's pipe ends out of the child, which would otherwise hold its own
  // stdin open. The dup2 copies below lose that flag.
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) return;
  std::vector<std::string> args{program};
  args.insert(args.end(), options.args.begin(), options.args.end());
  std::vector<std::string> env = environmentWith(options.env);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
  if (!options.cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, options.cwd.c_str());
  auto argv = pointers(args);
  auto envp = pointers(env);
  spawned_ = ::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data()) == 0;
  if (!spawned_) pid_ = -1;
  // The child's ends are closed next: while this process held a write end, drain() would never see
  // the stream end.
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  in_ = in[1];
  out_ = out[0];
  err_ = err[0];
}

ChildProcess::~ChildProcess() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    wait(std::chrono::seconds(10));
  }
  for (int fd : {in_, out_, err_})
    if (fd >= 0) ::close(fd);
}

std::string ChildProcess::readLine(std::chrono::milliseconds wait) {
  auto until = std::chrono::steady_clock::now() + wait;
  for (;;) {
    // One read may bring several lines: of "a\nb\n" this returns "a", and the next call finds "b"
    // without polling.
    if (auto end = outBuffer_.find('\n'); end != std::string::npos) {
      // A program for Windows (under wine) ends its lines with a carriage return as well.
      std::string line = outBuffer_.substr(0, end > 0 && outBuffer_[end - 1] == '\r' ? end - 1 : end);
      outBuffer_.erase(0, end + 1);
      return line;
    }
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    pollfd p{out_, POLLIN, 0};
    // On a timeout an unfinished line stays in outBuffer_ for a later call.
    if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) return "";
    char buf[4096];
    ssize_t n = ::read(out_, buf, sizeof buf);
    if (n <= 0) return "";
    outBuffer_.append(buf, static_cast<std::size_t>(n));
  }
}

void ChildProcess::closeStdin() {
  if (in_ >= 0) ::close(in_);
  in_ = -1;
}

void ChildProcess::signal(int sig) {
  if (pid_ > 0) ::kill(pid_, sig);
}

std::optional<int> ChildProcess::wait(std::chrono::milliseconds wait) {
  auto until = std::chrono::steady_clock::now() + wait;
  while (pid_ > 0) {
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      // Kept in status_, so that a later call, which skips the loop, gives the same answer.
      if (WIFEXITED(status)) status_ = WEXITSTATUS(status);
      break;
    }
    if (std::chrono::steady_clock::now() >= until) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return status_;
}

std::string ChildProcess::drain(int& fd) {
  std::string text;
  char buf[4096];
  ssize_t n;
  while (fd >= 0 && (n = ::read(fd, buf, sizeof buf)) > 0) text.append(buf, static_cast<std::size_t>(n));
  return text;
}

std::string ChildProcess::restOfStdout() { return std::exchange(outBuffer_, "") + drain(out_); }

std::string ChildProcess::stderrText() { return drain(err_); }

std::string ChildProcess::stderrSoFar() {
  std::string text;
  char buf[4096];
  // A poll of zero milliseconds goes before each read, so that the read can't block on a running
  // child.
  for (pollfd p{err_, POLLIN, 0}; err_ >= 0 && ::poll(&p, 1, 0) > 0 && (p.revents & POLLIN);) {
    ssize_t n = ::read(err_, buf, sizeof buf);
    if (n <= 0) break;
    text.append(buf, static_cast<std::size_t>(n));
  }
  return text;
}

}  // namespace marvolin::test
