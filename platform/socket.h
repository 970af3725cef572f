// Sockets by number, as libcurl and the dial policy hand them around: an int on every system (a
// Windows socket handle fits one), and the system's own address structures.
#pragma once

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

#include <string>
#include <vector>

#include "base/clock.h"
#include "base/context.h"
#include "base/error.h"

namespace marvolin {

// What the system resolver answered: the addresses, or the text of its error.
struct HostAddresses {
  std::vector<sockaddr_storage> addrs;
  std::string error;  // "" on success
};
// Looks `host` up with the system resolver and waits for its answer.
HostAddresses lookupHost(const std::string& host);

// Opens a TCP connection to `addr` on `port` (non-blocking once connected, no Nagle delay), bounded
// by `timeout` and by `ctx`. The error is the context's own or "connect: ..." in the system's words.
// A `receiveBuffer` above 0 fixes the receive buffer before connecting, so that the first window
// offered to the peer is already that small.
Result<int> connectStream(const Context& ctx, const sockaddr_storage& addr, int port, Clock::duration timeout,
                          int receiveBuffer = 0);
// A socket that programs started later do not inherit; -1 when the system refuses it.
int openSocket(int family, int type, int protocol);
void closeSocket(int socket);
// Before a listener binds its port, so that no other socket may bind it beside the listener: on
// Linux the port may be bound again at once while connections of an earlier run linger
// (SO_REUSEADDR); on Windows, whose SO_REUSEADDR would let another program take the port over,
// it is held exclusively (SO_EXCLUSIVEADDRUSE).
void prepareListener(int socket);
// Fixes the receive or the send buffer of `socket` at `bytes`.
void setReceiveBuffer(int socket, int bytes);
void setSendBuffer(int socket, int bytes);

// Sets the port of an IPv4 or IPv6 address; gives the length of its structure.
int setPort(sockaddr_storage& addr, int port);
// The text form of an IPv4 or IPv6 address ("" for another family).
std::string addressText(const sockaddr* addr);

}  // namespace marvolin
