#include "transfer/trusted_roots.h"

#include <fstream>
#include <iterator>

#include "platform/system.h"

namespace marvolin {

std::string extraRootsFile() {
  static const std::string file = getEnv("MARVOLIN_CA_FILE");
  return file;
}

Result<> checkExtraRoots() {
  std::string file = extraRootsFile();
  if (file.empty()) return {};
  std::ifstream in(file, std::ios::binary);
  std::string pem;
  if (in) pem.assign(std::istreambuf_iterator<char>(in), {});
  if (pem.find("-----BEGIN CERTIFICATE-----") == std::string::npos)
    return fail("Marvolin cannot read the certificates in " + file + " named by MARVOLIN_CA_FILE.");
  return {};
}

}  // namespace marvolin
