// How many requests of the client use a connection to one host at a time. A request beyond that
// waits for another to end, for as long as its own context lets it: waiting for a connection of our
// own pool is no fault of the source, so no time limit of the source runs meanwhile.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "base/context.h"
#include "base/error.h"
#include "base/sync.h"

namespace marvolin {

class HostGate {
 public:
  explicit HostGate(int perHost) : perHost_(perHost) {}

  // Leave to another request when destroyed.
  class Pass {
   public:
    Pass(HostGate& gate, std::string host) : gate_(gate), host_(std::move(host)) {}
    ~Pass() { gate_.leave(host_); }
    Pass(const Pass&) = delete;
    Pass& operator=(const Pass&) = delete;

   private:
    HostGate& gate_;
    std::string host_;
  };

  // Waits for room at `host` ("name:port"); fails with the context's reason when it stops first.
  Result<std::shared_ptr<Pass>> enter(const Context& ctx, const std::string& host);

 private:
  struct Host {
    explicit Host(int perHost) : room(perHost) {}
    Semaphore room;
    int users = 0;  // holding or waiting: the entry goes when the last one leaves
  };
  std::shared_ptr<Host> join(const std::string& host);
  void leave(const std::string& host, bool entered = true);

  int perHost_;
  std::mutex mu_;
  std::map<std::string, std::shared_ptr<Host>> hosts_;
};

}  // namespace marvolin
