// Unicode format characters (general category Cf): invisible marks such as the soft hyphen, the
// zero-width space and the bidirectional controls, which can disguise a file name.
#pragma once

namespace marvolin {

bool isFormatChar(char32_t c);

}  // namespace marvolin
