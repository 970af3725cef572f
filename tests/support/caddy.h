// Debian's caddy as an HTTP/3 origin on loopback for tests: one port for TCP and UDP, HTTP/1.1
// and HTTP/3 (HTTP/2 is never asked for), its own certificate authority, every request written to
// an access log that the tests read. HOME and the XDG folders point into its temporary folder, so
// nothing of it lands outside.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tests/e2e/child_process.h"
#include "tests/support/temp_dir.h"

namespace marvolin::test {

// One request as caddy logged it.
struct CaddyRequest {
  std::string proto;  // "HTTP/1.1" or "HTTP/3.0"
  std::string uri;
  std::string range;  // the "Range" header, "" for none
  int status = 0;
};

class Caddy {
 public:
  // Serves the files of `site`; with `http3`, offers and speaks HTTP/3 on the same port. "/moved"
  // on either of its names (127.0.0.1 and localhost) redirects to "/small.txt" on 127.0.0.1.
  explicit Caddy(const std::string& site, bool http3 = true);
  ~Caddy();
  Caddy(const Caddy&) = delete;
  Caddy& operator=(const Caddy&) = delete;

  // True once it answered over HTTPS; `problem` says what went wrong otherwise.
  bool ready() const { return ready_; }
  const std::string& problem() const { return problem_; }

  int port() const { return port_; }
  std::string url(const std::string& path) const;
  // Its root certificate (PEM), for CURLOPT_CAINFO or MARVOLIN_CA_FILE.
  std::string rootCertificate() const;

  // Loads the configuration again with HTTP/3 on or off, without dropping the TCP listener; with
  // it off the UDP side is gone and no "Alt-Svc" is sent. False when caddy refused it.
  bool serveHttp3(bool on);

  // Stops caddy where it stands (SIGSTOP), so that nothing it holds is answered, and lets it go on
  // (SIGCONT).
  void freeze();
  void thaw();

  // Ends caddy at once, closing none of its connections, and starts it again on the same port
  // with the same certificates: clients still hold QUIC connections that nobody answers.
  bool restartWithoutClosing();

  // Every request logged so far, in the order they completed.
  std::vector<CaddyRequest> requests() const;

 private:
  std::string config(bool http3) const;
  void start();  // runs caddy with the Caddyfile in dir_ and waits until it serves
  bool waitUntilServing();

  TempDir dir_;
  std::string site_;
  int port_ = 0;
  std::unique_ptr<ChildProcess> process_;
  bool ready_ = false;
  std::string problem_;
};

}  // namespace marvolin::test
