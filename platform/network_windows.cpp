#include <winsock2.h>
#include <ws2tcpip.h>
// iphlpapi.h needs the socket types first.
#include <iphlpapi.h>

#include <vector>

#include "platform/network.h"
#include "platform/socket.h"
#include "platform/win32.h"

namespace marvolin {

std::string hostName() {
  wchar_t name[256] = {};
  DWORD size = 256;
  if (!GetComputerNameExW(ComputerNameDnsHostname, name, &size)) return "";
  return narrow(std::wstring_view(name, size));
}

std::vector<std::string> interfaceAddresses() {
  std::vector<std::string> out;
  ULONG size = 16384;
  std::vector<unsigned char> buf;
  ULONG r;
  do {
    buf.resize(size);
    r = GetAdaptersAddresses(AF_UNSPEC, GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER,
                             nullptr, reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buf.data()), &size);
  } while (r == ERROR_BUFFER_OVERFLOW);
  if (r != NO_ERROR) return out;
  for (auto* a = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buf.data()); a; a = a->Next) {
    if (a->OperStatus != IfOperStatusUp) continue;
    for (auto* u = a->FirstUnicastAddress; u; u = u->Next) {
      const sockaddr* sa = u->Address.lpSockaddr;
      if (!sa || (sa->sa_family != AF_INET && sa->sa_family != AF_INET6)) continue;
      if (std::string text = addressText(sa); !text.empty()) out.push_back(std::move(text));
    }
  }
  return out;
}

}  // namespace marvolin
