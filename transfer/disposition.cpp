#include "transfer/disposition.h"

#include <map>

#include "base/text.h"

namespace marvolin {

namespace {

bool tokenChar(char c) {
  static constexpr std::string_view specials = "()<>@,;:\\\"/[]?= ";
  return c > 0x20 && c < 0x7f && specials.find(c) == std::string_view::npos;
}

std::string_view skipSpace(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  return s;
}

std::string_view token(std::string_view& s) {
  std::size_t n = 0;
  while (n < s.size() && tokenChar(s[n])) ++n;
  auto t = s.substr(0, n);
  s.remove_prefix(n);
  return t;
}

// A token or a quoted string with backslash escapes; nothing on malformed input.
std::optional<std::string> value(std::string_view& s) {
  if (s.empty() || s.front() != '"') {
    auto t = token(s);
    if (t.empty()) return std::nullopt;
    return std::string(t);
  }
  std::string out;
  for (std::size_t i = 1; i < s.size(); ++i) {
    char c = s[i];
    if (c == '"') {
      s.remove_prefix(i + 1);
      return out;
    }
    if (c == '\\' && i + 1 < s.size()) c = s[++i];
    out += c;
  }
  return std::nullopt;
}

std::optional<std::string> percentDecode(std::string_view s) {
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') {
      out += s[i];
      continue;
    }
    int hi = i + 1 < s.size() ? hex(s[i + 1]) : -1;
    int lo = i + 2 < s.size() ? hex(s[i + 2]) : -1;
    if (hi < 0 || lo < 0) return std::nullopt;
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return out;
}

// The charset'language'text form; only UTF-8 and US-ASCII texts are understood.
std::optional<std::string> decodeExtended(std::string_view v) {
  auto first = v.find('\'');
  if (first == std::string_view::npos) return std::nullopt;
  auto second = v.find('\'', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  std::string charset = toLower(v.substr(0, first));
  if (charset != "utf-8" && charset != "us-ascii") return std::nullopt;
  return percentDecode(v.substr(second + 1));
}

// "filename*0", "filename*1*", ... joined; the first piece carries the charset when extended.
std::optional<std::string> continued(const std::map<std::string, std::string>& params) {
  std::string out;
  for (int i = 0;; ++i) {
    std::string key = "filename*" + std::to_string(i);
    if (auto it = params.find(key); it != params.end()) {
      out += it->second;
    } else if (auto ext = params.find(key + "*"); ext != params.end()) {
      auto decoded = i == 0 ? decodeExtended(ext->second) : percentDecode(ext->second);
      if (!decoded) return std::nullopt;
      out += *decoded;
    } else {
      return i == 0 ? std::nullopt : std::optional<std::string>(out);
    }
  }
}

}  // namespace

std::optional<std::string> dispositionName(std::string_view s) {
  s = skipSpace(s);
  if (token(s).empty()) return std::nullopt;
  std::map<std::string, std::string> params;
  for (;;) {
    s = skipSpace(s);
    if (s.empty()) break;
    if (s.front() != ';') return std::nullopt;
    s = skipSpace(s.substr(1));
    if (s.empty()) break;  // a trailing semicolon
    std::string key = toLower(token(s));
    if (key.empty() || s.empty() || s.front() != '=') return std::nullopt;
    s.remove_prefix(1);
    auto v = value(s);
    if (!v || params.contains(key)) return std::nullopt;
    params[key] = *v;
  }
  if (auto ext = params.find("filename*"); ext != params.end())
    if (auto decoded = decodeExtended(ext->second)) return decoded;
  if (auto joined = continued(params)) return joined;
  if (auto plain = params.find("filename"); plain != params.end()) return plain->second;
  return std::nullopt;
}

}  // namespace marvolin
