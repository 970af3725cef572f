// What the machine says about its own place on the network: its host name and the addresses of
// its interfaces.
#pragma once

#include <string>
#include <vector>

namespace marvolin {

// The operating system's host name, or "" when it cannot be read.
std::string hostName();
// The text form of every IPv4 and IPv6 interface address, in the order the system lists them.
std::vector<std::string> interfaceAddresses();
// The IPv4 addresses that a listener must bind so that it covers every interface beside a
// listener that already holds 127.0.0.1 on the same port. Linux refuses the wildcard address
// there, so each interface address other than loopback is bound on its own.
std::vector<std::string> everyInterfaceBindAddresses();

}  // namespace marvolin
