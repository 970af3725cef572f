// What pairing a phone keeps between requests: the network listener, the code on show and the
// request that waits for the user. Owned by the Engine (`Engine::pairing`); only the control API's
// pairing and network listener (api/pairing.h, api/network_listener.h) read or change it, always
// with the engine lock held.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/network.h"

namespace marvolin {

class NetworkListener;  // api/network_listener.h: phone access from the network

// A phone on the local network that asked to be allowed and waits for the user's answer.
struct PairRequest {
  std::string Token;    // 24 hex characters the phone presents when it polls for the answer
  std::string ID;       // 24 hex characters the dashboard shows and names in its answer
  std::string Name;     // as shown to the user, at most 40 bytes
  std::string IP;       // the phone's address
  std::int64_t at = 0;  // when it asked (Unix ms)
  std::string answer;   // "", then "allow" or "deny"
};

// Guarded by the engine lock, all of it. The listener itself is closed outside the lock.
struct Pairing {
  bool open = false;                         // the network listener is up
  std::shared_ptr<NetworkListener> network;  // the network listener while it is up
  std::string code;                          // the six digits on show; empty when none
  std::int64_t until = 0;                    // the code is refused after this instant (Unix ms)
  int tries = 0;                             // wrong codes entered since the code was made
  std::optional<PairRequest> ask;            // the one request that waits for the user
  // The addresses of the machine's interfaces, which phones are told to reach; replaceable, as
  // they differ from machine to machine.
  std::function<std::vector<std::string>()> interfaces = [] { return interfaceAddresses(); };
};

}  // namespace marvolin
