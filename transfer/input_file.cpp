#include "transfer/input_file.h"

#include <utility>

#include "platform/reading.h"

namespace marvolin {

Result<InputFile> InputFile::open(const std::string& path) {
  auto fd = openForReading(path);
  if (!fd) return fail(fd.error());
  return InputFile(*fd, path);
}

InputFile::~InputFile() {
  if (fd_ >= 0) (void)closeDescriptor(fd_, path_);
}

Result<std::size_t> InputFile::read(char* buf, std::size_t len) { return readNext(fd_, path_, buf, len); }

Result<std::int64_t> InputFile::size() { return sizeOf(fd_, path_); }

Result<> InputFile::close() { return closeDescriptor(std::exchange(fd_, -1), path_); }

}  // namespace marvolin
