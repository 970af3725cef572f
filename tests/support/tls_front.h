// HTTPS in front of the test origin: a TLS server on 127.0.0.1 with a certificate of its own that
// passes every connection's plain bytes on to the origin. It can hold each handshake for a while,
// as a slow or far server does, so that the time limits around the handshake can be tested.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "tests/support/listener.h"
#include "tests/support/temp_dir.h"

struct ssl_ctx_st;

namespace marvolin::test {

class TlsFront {
 public:
  // Forwards to the origin at 127.0.0.1:`originPort`; each handshake waits `handshakeDelay` before
  // the server answers the client's hello.
  TlsFront(int originPort, std::chrono::milliseconds handshakeDelay);
  ~TlsFront();
  TlsFront(const TlsFront&) = delete;
  TlsFront& operator=(const TlsFront&) = delete;

  // "https://127.0.0.1:PORT" followed by `path`.
  std::string url(std::string_view path) const;
  // The server's self-signed certificate (PEM): the one root a client needs to trust it.
  std::string rootCertificate() const { return dir_ / "front.pem"; }

 private:
  void serveConnection(int fd);
  bool sleepUnlessStopping(std::chrono::milliseconds delay) const;

  TempDir dir_;
  int originPort_;
  std::chrono::milliseconds handshakeDelay_;
  ssl_ctx_st* tls_ = nullptr;  // the server side with its key and certificate
  Listener listener_;
};

}  // namespace marvolin::test
