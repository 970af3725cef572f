#include "platform/internet_mark.h"
#include "platform/win32.h"

namespace marvolin {

Result<> markFromInternet(const std::string& path, std::string_view zoneIdentifier) {
  const std::string stream = path + ":Zone.Identifier";
  OwnedHandle h(CreateFileW((widePath(path) + L":Zone.Identifier").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!h) return fail(lastError("open", stream));
  DWORD written = 0;
  if (!WriteFile(h.get(), zoneIdentifier.data(), static_cast<DWORD>(zoneIdentifier.size()), &written, nullptr) ||
      written != zoneIdentifier.size())
    return fail(lastError("write", stream));
  return {};
}

}  // namespace marvolin
