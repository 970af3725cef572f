#include "tests/e2e/engine_process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

extern char** environ;

namespace marvolin::test {

namespace {

std::vector<std::string> childEnvironment(const std::string& home) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string_view kv(*e);
    // No desktop: the engine must not try to open a browser from a test.
    if (kv.starts_with("HOME=") || kv.starts_with("DISPLAY=") || kv.starts_with("WAYLAND_DISPLAY=") ||
        kv.starts_with("MARVOLIN_"))
      continue;
    env.emplace_back(kv);
  }
  env.push_back("HOME=" + home);
  env.push_back("MARVOLIN_ALLOW_LOOPBACK=1");
  return env;
}

std::vector<char*> pointers(std::vector<std::string>& list) {
  std::vector<char*> out;
  for (auto& s : list) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

// Reads one line from `fd` within `seconds`.
std::string readLine(int fd, int seconds) {
  std::string line;
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < until) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    char c;
    if (::read(fd, &c, 1) != 1) break;
    if (c == '\n') return line;
    line.push_back(c);
  }
  return line;
}

}  // namespace

int freePort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(fd);
  return ntohs(a.sin_port);
}

EngineProcess::EngineProcess(const std::string& dir, const std::string& home, int port,
                             std::vector<std::string> extra)
    : port_(port) {
  int out[2];
  if (::pipe(out) != 0) {
    error_ = "pipe failed";
    return;
  }
  std::vector<std::string> args = {MARVOLIN_BINARY, "--dir", dir, "--port", std::to_string(port)};
  args.insert(args.end(), extra.begin(), extra.end());
  std::vector<std::string> env = childEnvironment(home);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  auto argv = pointers(args);
  auto envp = pointers(env);
  int rc = ::posix_spawn(&pid_, MARVOLIN_BINARY, &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  if (rc != 0) {
    error_ = std::string("cannot start the engine: ") + std::strerror(rc);
    pid_ = -1;
    ::close(out[0]);
    return;
  }
  output_ = out[0];
  std::string line = readLine(output_, 20);
  const std::string prefix = "http://" + hostPort() + "/#";
  if (!line.starts_with(prefix) || line.size() != prefix.size() + 48) {
    error_ = "unexpected address line: \"" + line + "\"";
    return;
  }
  address_ = line;
  key_ = line.substr(prefix.size());
}

EngineProcess::~EngineProcess() {
  if (running()) {
    ::kill(pid_, SIGKILL);
    wait(10);
  }
  if (output_ >= 0) ::close(output_);
}

std::string EngineProcess::hostPort() const { return "127.0.0.1:" + std::to_string(port_); }

void EngineProcess::signal(int sig) {
  if (pid_ > 0) ::kill(pid_, sig);
}

std::optional<int> EngineProcess::wait(int seconds) {
  if (pid_ <= 0) return std::nullopt;
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < until) {
    int status = 0;
    pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      pid_ = -1;
      if (WIFEXITED(status)) return WEXITSTATUS(status);
      return std::nullopt;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return std::nullopt;
}

bool EngineProcess::running() {
  if (pid_ <= 0) return false;
  int status = 0;
  if (::waitpid(pid_, &status, WNOHANG) == 0) return true;
  pid_ = -1;
  return false;
}

}  // namespace marvolin::test
