#include "platform/internet_mark.h"

namespace marvolin {

Result<> markFromInternet(const std::string&, std::string_view) { return {}; }

}  // namespace marvolin
