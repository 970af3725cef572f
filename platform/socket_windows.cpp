#include <algorithm>
#include <cstring>

#include "platform/socket.h"
#include "platform/win32.h"

namespace marvolin {

namespace {

// Winsock wants a start-up call before any socket call; it is made once, before main.
const bool winsockStarted = [] {
  WSADATA data;
  return WSAStartup(MAKEWORD(2, 2), &data) == 0;
}();

// "connect: " and the system's text, carrying the Windows socket error code.
Error socketError(std::string_view op, int code) {
  return Error(std::string(op) + " " + systemMessage(static_cast<DWORD>(code))).withCode(code);
}

}  // namespace

HostAddresses lookupHost(const std::string& host) {
  addrinfoW hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfoW* res = nullptr;
  int code = GetAddrInfoW(widen(host).c_str(), nullptr, &hints, &res);
  HostAddresses out;
  if (code != 0) out.error = systemMessage(static_cast<DWORD>(code));
  for (addrinfoW* p = res; p; p = p->ai_next) {
    sockaddr_storage ss{};
    std::memcpy(&ss, p->ai_addr, std::min(sizeof ss, p->ai_addrlen));
    out.addrs.push_back(ss);
  }
  if (res) FreeAddrInfoW(res);
  return out;
}

Result<int> connectStream(const Context& ctx, const sockaddr_storage& addr, int port, Clock::duration timeout,
                          int receiveBuffer) {
  sockaddr_storage target = addr;
  const socklen_t len = setPort(target, port);
  SOCKET s = WSASocketW(target.ss_family, SOCK_STREAM, IPPROTO_TCP, nullptr, 0,
                        WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
  if (s == INVALID_SOCKET) return fail(socketError("socket:", WSAGetLastError()));
  auto failWith = [s](const Error& err) -> Result<int> {
    closesocket(s);
    return fail(err);
  };
  u_long nonBlocking = 1;
  ioctlsocket(s, FIONBIO, &nonBlocking);
  if (receiveBuffer > 0) setReceiveBuffer(static_cast<int>(s), receiveBuffer);
  if (connect(s, reinterpret_cast<sockaddr*>(&target), len) != 0 && WSAGetLastError() != WSAEWOULDBLOCK)
    return failWith(socketError("connect:", WSAGetLastError()));
  auto deadline = Clock::now() + timeout;
  for (;;) {
    if (ctx.stopped()) {
      closesocket(s);
      return fail(ctx.reason());
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return failWith(Error("connect: i/o timeout"));
    WSAPOLLFD p{s, POLLWRNORM, 0};
    int r = WSAPoll(&p, 1, static_cast<int>(std::min<long long>(left, 100)));
    if (r < 0) return failWith(socketError("poll:", WSAGetLastError()));
    if (r > 0) break;
  }
  int err = 0;
  int errLen = sizeof err;
  getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&err), &errLen);
  if (err != 0) return failWith(socketError("connect:", err));
  BOOL one = TRUE;
  setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
  return static_cast<int>(s);
}

int openSocket(int family, int type, int protocol) {
  SOCKET s = WSASocketW(family, type, protocol, nullptr, 0, WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
  return s == INVALID_SOCKET ? -1 : static_cast<int>(s);
}

void closeSocket(int socket) { closesocket(static_cast<SOCKET>(socket)); }

void prepareListener(int socket) {
  // Never SO_REUSEADDR here: on Windows it lets another socket bind a port that is in use.
  BOOL one = TRUE;
  setsockopt(static_cast<SOCKET>(socket), SOL_SOCKET, SO_EXCLUSIVEADDRUSE,
             reinterpret_cast<const char*>(&one), sizeof one);
}

void setReceiveBuffer(int socket, int bytes) {
  setsockopt(static_cast<SOCKET>(socket), SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&bytes),
             sizeof bytes);
}

void setSendBuffer(int socket, int bytes) {
  setsockopt(static_cast<SOCKET>(socket), SOL_SOCKET, SO_SNDBUF, reinterpret_cast<const char*>(&bytes),
             sizeof bytes);
}

}  // namespace marvolin
