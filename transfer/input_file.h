// A file opened for reading only: the finished work file that is hashed and copied. Unlike
// OutputFile it never creates what is missing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/error.h"

namespace marvolin {

class InputFile {
 public:
  static Result<InputFile> open(const std::string& path);
  InputFile(InputFile&& other) noexcept : fd_(other.fd_), path_(std::move(other.path_)) { other.fd_ = -1; }
  InputFile& operator=(InputFile&&) = delete;
  ~InputFile();

  // Reads up to `len` bytes at the current position; 0 at the end of the file.
  Result<std::size_t> read(char* buf, std::size_t len);
  Result<std::int64_t> size();
  Result<> close();

 private:
  InputFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  int fd_;
  std::string path_;
};

}  // namespace marvolin
