#include "platform/spawn.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file.h"

extern char** environ;

namespace marvolin {

namespace {

// Ignored or handled in this process, at their defaults in every program it starts.
constexpr int restoredSignals[] = {SIGPIPE, SIGINT, SIGTERM};

}  // namespace

SpawnAttributes::SpawnAttributes() {
  posix_spawnattr_init(&attr);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  for (int s : restoredSignals) sigaddset(&defaults, s);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
}

SpawnAttributes::~SpawnAttributes() { posix_spawnattr_destroy(&attr); }

namespace {

// Tells the parent why the child could not become the program, and ends the child.
[[noreturn]] void childFailed(int report, int err) {
  while (::write(report, &err, sizeof err) < 0 && errno == EINTR) {
  }
  ::_exit(127);
}

void restoreDefaultAction(int sig) {
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  ::sigaction(sig, &standard, nullptr);
}

// Ends this process the way `status` says the program ended, so that the engine reads the
// program's own exit code or signal.
[[noreturn]] void endAs(int status) {
  if (WIFSIGNALED(status)) {
    int sig = WTERMSIG(status);
    restoreDefaultAction(sig);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, sig);
    ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    ::kill(::getpid(), sig);
    ::_exit(128 + sig);
  }
  ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 1);
}

// A tied program that heads a group starts under a watcher: the engine's end reaches only its
// own child, and what the program started would otherwise carry on with the job's files (yt-dlp's
// ffmpeg, say). The watcher heads the group, learns of the engine's end from SIGUSR1 and takes
// the whole group with it; when the program ends it ends the same way. Returns in the program's
// process only. Every signal is still blocked here (see spawnChild), so the watcher takes them
// only from sigtimedwait, and the stop signals the engine sends the group reach the program alone.
void watchGroup(int report) {
  // Before the program exists: setting SIGCHLD to its default discards one that is pending, and a
  // program that ends at once would then never be seen to end.
  restoreDefaultAction(SIGCHLD);
  pid_t program = ::fork();
  if (program < 0) childFailed(report, errno);
  if (program == 0) return;
  ::closefrom(3);  // the pipes end with the program, not with its watcher
  sigset_t waited;
  sigemptyset(&waited);
  sigaddset(&waited, SIGCHLD);
  sigaddset(&waited, SIGUSR1);
  // The program is also looked for once a second, so that no lost signal leaves it unseen.
  const timespec second{1, 0};
  for (;;) {
    int sig = ::sigtimedwait(&waited, nullptr, &second);
    if (sig == SIGUSR1) {
      ::kill(0, SIGKILL);
      ::_exit(128 + SIGKILL);
    }
    int status = 0;
    if (::waitpid(program, &status, WNOHANG) == program) endAs(status);
  }
}

// The child's side, between fork and exec: only calls that are safe in the child of a process
// with threads. On failure the cause goes to `report` and the child ends.
[[noreturn]] void becomeChild(const std::string& path, const std::vector<char*>& argv, const ChildSetup& setup,
                              pid_t parent, int report) {
  auto failWith = [&report](int err) { childFailed(report, err); };
  const bool watched = setup.tied && setup.ownGroup;
  if (setup.tied) {
    if (::prctl(PR_SET_PDEATHSIG, watched ? SIGUSR1 : SIGKILL) != 0) failWith(errno);
    if (::getppid() != parent) ::_exit(127);  // the engine ended before the tie was made
  }
  if (setup.ownGroup && ::setpgid(0, 0) != 0) failWith(errno);
  if (watched) watchGroup(report);
  if (setup.output >= 0) {
    int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (null < 0) failWith(errno);
    if (::dup2(null, 0) < 0 || ::dup2(setup.output, 1) < 0 || ::dup2(setup.errors, 2) < 0) failWith(errno);
  }
  // Nothing else is inherited: `report` moves to 3, where it closes itself on exec.
  if (report != 3) {
    if (::dup2(report, 3) < 0) failWith(errno);
    report = 3;
  }
  if (::fcntl(report, F_SETFD, FD_CLOEXEC) != 0) failWith(errno);
  ::closefrom(4);
  if (!setup.workDir.empty() && ::chdir(setup.workDir.c_str()) != 0) failWith(errno);
  for (int s : restoredSignals) restoreDefaultAction(s);
  sigset_t none;
  sigemptyset(&none);
  ::pthread_sigmask(SIG_SETMASK, &none, nullptr);
  ::execve(path.c_str(), argv.data(), environ);
  childFailed(report, errno);
}

}  // namespace

Result<pid_t> spawnChild(const std::string& path, const std::vector<char*>& argv, const ChildSetup& setup) {
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return fail(systemErrorText("fork/exec", path, errno));
  // No handler of this process may run in the child before exec; the child clears the mask.
  sigset_t all, before;
  sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &before);
  pid_t parent = ::getpid();
  pid_t pid = ::fork();
  if (pid == 0) becomeChild(path, argv, setup, parent, report[1]);
  int forkErr = errno;
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  ::close(report[1]);
  int childErr = 0;
  ssize_t got = 0;
  if (pid > 0) {
    do got = ::read(report[0], &childErr, sizeof childErr);
    while (got < 0 && errno == EINTR);
  }
  ::close(report[0]);
  if (pid < 0) return fail(systemErrorText("fork/exec", path, forkErr));
  if (got == sizeof childErr) {  // the child never became the program
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return fail(systemErrorText("fork/exec", path, childErr));
  }
  return pid;
}

std::vector<char*> argumentVector(const std::string& program, const std::vector<std::string>& args,
                                  std::vector<std::string>& storage) {
  storage.assign(1, program);
  storage.insert(storage.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : storage) argv.push_back(a.data());
  argv.push_back(nullptr);
  return argv;
}

}  // namespace marvolin
