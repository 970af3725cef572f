#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/line_splitter.h"
#include "platform/process.h"
#include "platform/programs.h"
#include "platform/win32.h"

namespace marvolin {

namespace {

constexpr DWORD pollMs = 10;  // how long a read with nothing to read waits before it looks again

// The started program in a job object of its own, so that killing the job takes every process the
// program started along. The reader and the stop callback share it.
class Child {
 public:
  Child(OwnedHandle process, OwnedHandle job, DWORD pid, bool ownGroup)
      : process_(std::move(process)), job_(std::move(job)), pid_(pid), ownGroup_(ownGroup) {}

  // Kills the program, or with a grace asks it to end (Ctrl-Break to its console process group)
  // and kills it once the grace is over.
  void stop(Clock::duration grace) {
    std::lock_guard lk(mu_);
    if (grace <= Clock::duration::zero() || !ownGroup_) return kill();
    GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, pid_);
    killAt_ = Clock::now() + grace;
  }
  // Called while waiting: a program that let its grace pass is killed.
  void enforceGrace() {
    std::lock_guard lk(mu_);
    if (killAt_ && Clock::now() >= *killAt_) kill();
  }
  bool exited() { return WaitForSingleObject(process_.get(), 0) == WAIT_OBJECT_0; }
  void awaitExit() {
    while (WaitForSingleObject(process_.get(), pollMs) != WAIT_OBJECT_0) enforceGrace();
  }
  // The processes the program left behind go with it.
  void killRestAfterExit() {
    std::lock_guard lk(mu_);
    kill();
  }
  int exitStatus() const {
    DWORD code = 1;
    GetExitCodeProcess(process_.get(), &code);
    return static_cast<int>(code);
  }

 private:
  void kill() { TerminateJobObject(job_.get(), 1); }  // mu_ held
  std::mutex mu_;
  OwnedHandle process_;
  OwnedHandle job_;
  DWORD pid_;
  bool ownGroup_;
  std::optional<Clock::time_point> killAt_;
};

struct Pipe {
  OwnedHandle read, write;
};

// A pipe whose write end the child inherits.
Result<Pipe> inheritablePipe() {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE r = nullptr, w = nullptr;
  if (!CreatePipe(&r, &w, &inherit, 1 << 16)) return fail(lastError("pipe", ""));
  Pipe p{OwnedHandle(r), OwnedHandle(w)};
  SetHandleInformation(r, HANDLE_FLAG_INHERIT, 0);
  return p;
}

// Reads the pipes until their end, a line that is too long, or `drainLimit` after the program
// exited. `pipes[i]` is handed over to `lines[i]`. Anonymous pipes cannot be waited on, so each
// is asked in turn how much it holds.
bool readLines(const std::vector<HANDLE>& pipes, Child& child, const ProcessLaunch& launch,
               std::vector<LineSplitter>& lines) {
  std::vector<bool> open(pipes.size(), true);
  std::size_t openCount = pipes.size();
  std::optional<Clock::time_point> drainUntil;
  char buf[65536];
  while (openCount > 0) {
    child.enforceGrace();
    if (!drainUntil && child.exited()) drainUntil = Clock::now() + launch.drainLimit;
    if (drainUntil && Clock::now() >= *drainUntil) break;
    bool moved = false;
    for (std::size_t i = 0; i < pipes.size(); ++i) {
      if (!open[i]) continue;
      DWORD ready = 0, got = 0;
      bool alive = PeekNamedPipe(pipes[i], nullptr, 0, nullptr, &ready, nullptr);
      if (alive && ready == 0) continue;
      if (!alive || !ReadFile(pipes[i], buf, std::min<DWORD>(ready, sizeof buf), &got, nullptr) || got == 0) {
        open[i] = false;  // every writer has closed its end
        --openCount;
        continue;
      }
      moved = true;
      if (!lines[i].feed(std::string_view(buf, got))) return false;
    }
    if (!moved) Sleep(pollMs);
  }
  for (auto& l : lines) l.finish();
  return true;
}

// Starts `path` suspended in a new job object that kills its processes once the last handle to it
// is gone, so that not even a crash of the engine leaves the program running.
Result<std::unique_ptr<Child>> start(const std::string& path, const ProcessLaunch& launch,
                                     std::vector<HANDLE> inherited, HANDLE out, HANDLE err, HANDLE in) {
  OwnedHandle job(CreateJobObjectW(nullptr, nullptr));
  if (!job) return fail(lastError("fork/exec", path));
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits);

  const bool piped = !inherited.empty();
  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  std::vector<unsigned char> attributeBuf;
  if (piped) {
    // Only the pipe ends and the null device go to the program, none of the engine's other handles.
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    attributeBuf.resize(size);
    startup.lpAttributeList = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributeBuf.data());
    InitializeProcThreadAttributeList(startup.lpAttributeList, 1, 0, &size);
    UpdateProcThreadAttribute(startup.lpAttributeList, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited.data(),
                              inherited.size() * sizeof(HANDLE), nullptr, nullptr);
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = in;
    startup.StartupInfo.hStdOutput = out;
    startup.StartupInfo.hStdError = err;
  }
  // A program on the console stays in the console's process group, where it may read the user's
  // answers; a piped one leads a group of its own, so that a Ctrl-Break asks only it to end.
  DWORD flags = CREATE_UNICODE_ENVIRONMENT | CREATE_SUSPENDED |
                (piped ? EXTENDED_STARTUPINFO_PRESENT | CREATE_NEW_PROCESS_GROUP : 0);
  std::wstring command = commandLine(launch.program, launch.args);
  std::wstring workDir = widen(launch.workDir);
  PROCESS_INFORMATION info{};
  BOOL made =
      CreateProcessW(widen(path).c_str(), command.data(), nullptr, nullptr, piped ? TRUE : FALSE, flags,
                     nullptr, workDir.empty() ? nullptr : workDir.c_str(), &startup.StartupInfo, &info);
  DWORD code = GetLastError();
  if (piped) DeleteProcThreadAttributeList(startup.lpAttributeList);
  if (!made) return fail(windowsError("fork/exec", path, code));
  OwnedHandle process(info.hProcess), thread(info.hThread);
  if (!AssignProcessToJobObject(job.get(), process.get())) {
    Error e = lastError("fork/exec", path);
    TerminateProcess(process.get(), 1);
    return fail(std::move(e));
  }
  ResumeThread(thread.get());
  return std::make_unique<Child>(std::move(process), std::move(job), info.dwProcessId, piped);
}

}  // namespace

Result<ProcessExit> runProcess(const Context& ctx, const ProcessLaunch& launch, const LineHandler& onLine,
                               const LineHandler& onErrorLine) {
  std::string path = findProgram(launch.program);
  if (path.empty()) return fail(programNotFound(launch.program));
  const bool piped = launch.streams != ProcessStreams::console;
  const bool apart = launch.streams == ProcessStreams::apart;

  Pipe out, err;
  OwnedHandle nul;
  std::vector<HANDLE> inherited;
  if (piped) {
    for (Pipe* p : {&out, &err}) {
      if (p == &err && !apart) continue;
      auto made = inheritablePipe();
      if (!made) return fail(made.error());
      *p = std::move(*made);
      inherited.push_back(p->write.get());
    }
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    nul.reset(CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING,
                          0, nullptr));
    if (!nul) return fail(lastError("open", "NUL"));
    inherited.push_back(nul.get());
  }
  auto started =
      start(path, launch, inherited, out.write.get(), apart ? err.write.get() : out.write.get(), nul.get());
  if (!started) return fail(started.error());
  Child& child = **started;

  auto stopId = ctx.onStop([&child, grace = launch.stopGrace] { child.stop(grace); });
  ProcessExit result;
  if (piped) {
    out.write.reset();  // the program holds the write ends now: the reads end when it lets go
    err.write.reset();
    nul.reset();
    std::vector<HANDLE> pipes = {out.read.get()};
    if (apart) pipes.push_back(err.read.get());
    auto lines = outputSplitters(launch, onLine, onErrorLine);
    result.lineTooLong = !readLines(pipes, child, launch, lines);
    // Nobody reads the program any more, and one that ignores a broken pipe would run on unseen.
    if (result.lineTooLong) child.stop(launch.stopGrace);
    out.read.reset();  // a program still writing now gets a broken pipe instead of blocking
    err.read.reset();
  }
  child.awaitExit();
  ctx.removeOnStop(stopId);
  child.killRestAfterExit();
  result.status = child.exitStatus();
  return result;
}

}  // namespace marvolin
