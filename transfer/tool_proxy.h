// The forward proxy through which the programs a job starts (yt-dlp, the ffmpeg it runs, aria2c)
// reach the network, so that their connections obey the same dial policy as the engine's own:
// plain HTTP in absolute form and HTTPS through CONNECT, each to an address the policy admits,
// with the name resolved and the address dialed here. It listens on loopback for one run only,
// and only requests that carry the run's secret are carried.
#pragma once

#include <memory>
#include <string>

#include "base/context.h"
#include "base/error.h"
#include "transfer/dial.h"

namespace marvolin {

class ToolProxy {
 public:
  // Listens on 127.0.0.1 at a free port. When `ctx` stops, the listener and every connection
  // through the proxy close at once.
  static Result<std::unique_ptr<ToolProxy>> open(const Context& ctx, const DialPolicy& policy);
  ~ToolProxy();  // closes everything and waits for the proxy's thread
  ToolProxy(const ToolProxy&) = delete;
  ToolProxy& operator=(const ToolProxy&) = delete;

  // "http://127.0.0.1:PORT", and the user and secret that every request must present.
  std::string address() const;
  static constexpr const char* user = "marvolin";
  const std::string& secret() const;
  // The address with the credentials in it, as a tool's proxy option takes them.
  std::string url() const;

  // True once a connection was not made because no address that the policy admits could be
  // reached (a name that does not resolve does not count).
  bool refused() const;

 private:
  struct Impl;
  explicit ToolProxy(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace marvolin
