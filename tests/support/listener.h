// The TCP side of the project's test servers: a listener on one IPv4 address whose every accepted
// connection is served on a thread of its own, and a stop that ends them all at once.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace marvolin::test {

class Listener {
 public:
  // Listens on `host` (an IPv4 address) at `port` (0 picks a free one); `what` names the server in
  // the error thrown when that fails.
  Listener(const std::string& what, const std::string& host, int port);
  ~Listener() { stop(); }
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  int port() const { return port_; }
  bool stopping() const { return stopping_; }
  std::size_t accepted() const { return accepted_; }

  // Starts accepting: each connection (TCP_NODELAY set) goes to `serve` on a thread of its own,
  // which ends it with close().
  void start(std::function<void(int fd)> serve);
  // Another descriptor of a connection's thread that stop() shuts down, such as its way onwards.
  void watch(int fd);
  // Forgets a descriptor of watch() or start() and closes it: stop() never touches a reused number.
  void close(int fd);
  // Stops listening, shuts every connection down and waits for their threads; also done at the end.
  void stop();

 private:
  void acceptLoop();

  int listenFd_ = -1;
  int port_ = 0;
  std::function<void(int)> serve_;
  std::atomic<bool> stopping_{false};
  std::atomic<std::size_t> accepted_{0};
  std::thread acceptor_;
  std::mutex mu_;  // guards the two below
  std::vector<int> openFds_;
  std::vector<std::thread> workers_;
};

}  // namespace marvolin::test
