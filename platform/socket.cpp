#include "platform/socket.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace marvolin {

namespace {

// "connect: " and the C library's text, carrying the error number.
Error socketError(const char* op, int err) {
  return Error(std::string(op) + ": " + std::strerror(err)).withCode(err);
}

}  // namespace

HostAddresses lookupHost(const std::string& host) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* res = nullptr;
  int code = ::getaddrinfo(host.c_str(), nullptr, &hints, &res);
  HostAddresses out;
  if (code != 0) out.error = ::gai_strerror(code);
  for (addrinfo* p = res; p; p = p->ai_next) {
    sockaddr_storage ss{};
    std::memcpy(&ss, p->ai_addr, p->ai_addrlen);
    out.addrs.push_back(ss);
  }
  if (res) ::freeaddrinfo(res);
  return out;
}

Result<int> connectStream(const Context& ctx, const sockaddr_storage& addr, int port, Clock::duration timeout,
                          int receiveBuffer) {
  sockaddr_storage target = addr;
  const socklen_t len = setPort(target, port);
  int fd = ::socket(target.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return fail(socketError("socket", errno));
  auto failWith = [fd](const Error& err) -> Result<int> {
    ::close(fd);
    return fail(err);
  };
  if (receiveBuffer > 0) setReceiveBuffer(fd, receiveBuffer);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&target), len) != 0 && errno != EINPROGRESS)
    return failWith(socketError("connect", errno));
  auto deadline = Clock::now() + timeout;
  for (;;) {
    if (ctx.stopped()) {
      ::close(fd);
      return fail(ctx.reason());
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return failWith(Error("connect: i/o timeout"));
    pollfd p{fd, POLLOUT, 0};
    int r = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, 100)));
    if (r < 0 && errno != EINTR) return failWith(socketError("poll", errno));
    if (r > 0) break;
  }
  int err = 0;
  socklen_t errLen = sizeof err;
  ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &errLen);
  if (err != 0) return failWith(socketError("connect", err));
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return fd;
}

int openSocket(int family, int type, int protocol) { return ::socket(family, type | SOCK_CLOEXEC, protocol); }

void closeSocket(int socket) { ::close(socket); }

void prepareListener(int socket) {
  int one = 1;
  ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
}

void setReceiveBuffer(int socket, int bytes) {
  ::setsockopt(socket, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
}

void setSendBuffer(int socket, int bytes) {
  ::setsockopt(socket, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes);
}

}  // namespace marvolin
