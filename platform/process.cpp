#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/file.h"
#include "platform/line_splitter.h"
#include "platform/programs.h"
#include "platform/spawn.h"

namespace marvolin {

namespace {

constexpr int pollMs = 100;  // how often a read with nothing to read looks at the process again

// The started program as the reader and the stop callback share it: a kill after the program
// was reaped must not reach a process that has since taken its number. So the program is left
// unreaped (a zombie, whose number stays taken) from its exit until its group has been killed.
class Child {
 public:
  explicit Child(pid_t pid, bool group) : pid_(pid), group_(group) {}

  // Kills the program, or with a grace asks it to end and kills it once the grace is over.
  void stop(Clock::duration grace) {
    std::lock_guard lk(mu_);
    if (reaped_) return;
    if (grace <= Clock::duration::zero()) return signal(SIGKILL);
    signal(SIGTERM);
    killAt_ = Clock::now() + grace;
  }
  // Called while waiting: a program that let its grace pass is killed.
  void enforceGrace() {
    std::lock_guard lk(mu_);
    if (!reaped_ && killAt_ && Clock::now() >= *killAt_) signal(SIGKILL);
  }
  // True once the program has exited, without reaping it.
  bool exited() {
    std::lock_guard lk(mu_);
    if (reaped_ || exited_) return true;
    siginfo_t info{};
    int r;
    do r = ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT);
    while (r < 0 && errno == EINTR);
    if (r == 0 && info.si_pid == pid_) exited_ = true;
    if (r < 0 && errno == ECHILD) reaped_ = true;  // reaped by someone else: its number is free
    return reaped_ || exited_;
  }
  // Never blocks in waitpid, so that a stop can still take the lock and kill.
  void awaitExit() {
    while (!exited()) {
      enforceGrace();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  // The processes the program left in its group go with it, while the exited program still holds
  // the group's number; then the program is reaped and its status is known.
  void killGroupAndReap() {
    std::lock_guard lk(mu_);
    if (reaped_) return;
    if (group_) ::kill(-pid_, SIGKILL);
    pid_t r;
    do r = ::waitpid(pid_, &status_, 0);
    while (r < 0 && errno == EINTR);
    reaped_ = true;
  }
  int exitStatus() const {
    if (WIFEXITED(status_)) return WEXITSTATUS(status_);
    if (WIFSIGNALED(status_)) return 128 + WTERMSIG(status_);
    return 1;
  }

 private:
  void signal(int sig) {  // mu_ held
    if (group_) ::kill(-pid_, sig);
    ::kill(pid_, sig);
  }
  std::mutex mu_;
  pid_t pid_;
  bool group_;
  bool exited_ = false;  // exited, not yet reaped
  bool reaped_ = false;
  int status_ = 0;
  std::optional<Clock::time_point> killAt_;
};

struct Pipe {
  int read = -1, write = -1;
  ~Pipe() {
    if (read >= 0) ::close(read);
    if (write >= 0) ::close(write);
  }
};

// Reads the pipes until their end, a line that is too long, or `drainLimit` after the program
// exited. `fds[i]` is handed over to `lines[i]`.
bool readLines(const std::vector<int>& fds, Child& child, const ProcessLaunch& launch,
               std::vector<LineSplitter>& lines) {
  std::vector<pollfd> polled;
  for (int fd : fds) polled.push_back(pollfd{fd, POLLIN, 0});
  std::size_t open = fds.size();
  std::optional<Clock::time_point> drainUntil;
  char buf[65536];
  while (open > 0) {
    child.enforceGrace();
    if (!drainUntil && child.exited()) drainUntil = Clock::now() + launch.drainLimit;
    if (drainUntil && Clock::now() >= *drainUntil) break;
    int n = ::poll(polled.data(), polled.size(), pollMs);
    if (n < 0 && errno != EINTR) break;
    if (n <= 0) continue;
    for (std::size_t i = 0; i < polled.size(); ++i) {
      if (polled[i].fd < 0 || polled[i].revents == 0) continue;
      ssize_t got = ::read(polled[i].fd, buf, sizeof buf);
      if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (got <= 0) {
        polled[i].fd = -1;  // poll passes over a negative descriptor
        --open;
        continue;
      }
      if (!lines[i].feed(std::string_view(buf, static_cast<std::size_t>(got)))) return false;
    }
  }
  for (auto& l : lines) l.finish();
  return true;
}

}  // namespace

Result<ProcessExit> runProcess(const Context& ctx, const ProcessLaunch& launch, const LineHandler& onLine,
                               const LineHandler& onErrorLine) {
  std::string path = findProgram(launch.program);
  if (path.empty()) return fail(programNotFound(launch.program));
  const bool piped = launch.streams != ProcessStreams::console;
  const bool apart = launch.streams == ProcessStreams::apart;

  Pipe out, err;
  for (Pipe* p : {&out, &err}) {
    if (!piped || (p == &err && !apart)) continue;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return fail(systemErrorText("pipe", "", errno));
    p->read = fds[0];
    p->write = fds[1];
  }
  // A program on the console stays in the console's process group, where it may read the
  // user's answers; a piped one leads a group of its own so that a stop ends its children too,
  // and is tied to this thread so that it never outlives the engine.
  ChildSetup setup;
  if (piped) {
    setup.output = out.write;
    setup.errors = apart ? err.write : out.write;
  }
  setup.workDir = launch.workDir;
  setup.ownGroup = piped;
  setup.tied = piped;
  std::vector<std::string> storage;
  std::vector<char*> argv = argumentVector(launch.program, launch.args, storage);
  auto spawned = spawnChild(path, argv, setup);
  if (!spawned) return fail(spawned.error());
  pid_t pid = *spawned;

  Child child(pid, piped);
  auto stopId = ctx.onStop([&child, grace = launch.stopGrace] { child.stop(grace); });
  ProcessExit result;
  if (piped) {
    std::vector<int> fds = {out.read};
    if (apart) fds.push_back(err.read);
    auto lines = outputSplitters(launch, onLine, onErrorLine);
    for (Pipe* p : {&out, &err}) {
      if (p->write >= 0) ::close(p->write);
      p->write = -1;
    }
    result.lineTooLong = !readLines(fds, child, launch, lines);
    // Nobody reads the program any more, and one that ignores a broken pipe would run on unseen.
    if (result.lineTooLong) child.stop(launch.stopGrace);
    for (Pipe* p : {&out, &err}) {  // a program still writing now gets a broken pipe instead of blocking
      if (p->read >= 0) ::close(p->read);
      p->read = -1;
    }
  }
  child.awaitExit();
  ctx.removeOnStop(stopId);
  child.killGroupAndReap();
  result.status = child.exitStatus();
  return result;
}

}  // namespace marvolin
