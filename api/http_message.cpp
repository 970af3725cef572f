#include "api/http_message.h"

#include "base/text.h"
#include "platform/reading.h"

namespace marvolin {

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) (void)closeDescriptor(fd_, "");
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

FileHandle::~FileHandle() {
  if (fd_ >= 0) (void)closeDescriptor(fd_, "");
}

std::string HttpRequest::header(std::string_view name) const {
  for (const auto& [k, v] : headers)
    if (equalFold(k, name)) return v;
  return {};
}

bool HttpRequest::hasHeader(std::string_view name) const {
  for (const auto& [k, v] : headers)
    if (equalFold(k, name)) return true;
  return false;
}

std::size_t HttpRequest::headerCount(std::string_view name) const {
  std::size_t n = 0;
  for (const auto& [k, v] : headers) n += equalFold(k, name) ? 1 : 0;
  return n;
}

void HttpResponse::set(std::string_view name, std::string value) {
  for (auto& [k, v] : headers)
    if (equalFold(k, name)) {
      v = std::move(value);
      return;
    }
  headers.emplace_back(std::string(name), std::move(value));
}

void HttpResponse::text(int code, std::string_view message) {
  status = code;
  set("Content-Type", "text/plain; charset=utf-8");
  body = std::string(message) + "\n";
}

void HttpResponse::json(std::string value, int code) {
  status = code;
  set("Content-Type", "application/json");
  body = std::move(value) + "\n";
}

}  // namespace marvolin
