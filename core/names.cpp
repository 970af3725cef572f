#include "model/names.h"

#include <algorithm>
#include <array>
#include <boost/url/parse.hpp>
#include <cctype>

#include "base/text.h"
#include "base/utf8.h"
#include "model/format_chars.h"

namespace marvolin {

namespace {

constexpr std::size_t maxLinkBytes = 16384;
constexpr std::size_t longName = 196;     // names this long or longer are shortened
constexpr std::size_t keptStem = 170;     // bytes kept of a shortened name
constexpr std::size_t maxExtension = 18;  // longest extension a shortened name keeps, dot included

bool isControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

bool isReservedOnWindows(char32_t c) {
  return c == '<' || c == '>' || c == ':' || c == '"' || c == '/' || c == '\\' || c == '|' || c == '?' ||
         c == '*';
}

bool isDeviceName(std::string_view name) {
  std::string stem = toUpper(name.substr(0, name.find('.')));
  static constexpr std::array<std::string_view, 7> devices{"CON",    "PRN",    "AUX",    "NUL",
                                                           "CLOCK$", "CONIN$", "CONOUT$"};
  for (auto d : devices)
    if (stem == d) return true;
  return stem.size() == 4 && (stem.starts_with("COM") || stem.starts_with("LPT"));
}

std::string shorten(const std::string& name) {
  std::string out(wholeCharacterPrefix(name, keptStem));
  if (auto dot = name.rfind('.'); dot != std::string::npos && name.size() - dot <= maxExtension)
    out += name.substr(dot);
  return out;
}

bool schemeChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
}

// Where the authority of `link` ends: 0 when it has none ("/path", "a b"), else the first "/",
// "?" or "#" after a leading "//" or "scheme://".
std::size_t authorityEnd(std::string_view link) {
  std::size_t start = 0;
  if (link.starts_with("//")) {
    start = 2;
  } else if (auto colon = link.find(':'); colon != std::string_view::npos && colon > 0 &&
                                            link.substr(colon + 1).starts_with("//") &&
                                            std::all_of(link.begin(), link.begin() + colon, schemeChar)) {
    start = colon + 3;
  } else {
    return 0;
  }
  return std::min(link.find_first_of("/?#", start), link.size());
}

}  // namespace

std::string encodeLink(std::string_view link) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::size_t from = authorityEnd(link);
  std::string out;
  out.reserve(link.size());
  for (std::size_t i = 0; i < link.size(); ++i) {
    auto c = static_cast<unsigned char>(link[i]);
    bool loose =
        c >= 0x80 || std::string_view(" \"<>[\\]^`{|}").find(static_cast<char>(c)) != std::string::npos;
    if (loose && i >= from) {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

std::string clean(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (std::size_t i = 0; i < name.size();) {
    char32_t c = decodeUtf8(name, i);
    if (isControl(c) || isFormatChar(c) || isReservedOnWindows(c)) {
      out.push_back('_');
    } else {
      appendUtf8(out, c);
    }
  }
  std::size_t first = out.find_first_not_of(" .");
  if (first == std::string::npos) return "download";
  out = out.substr(first, out.find_last_not_of(" .") - first + 1);
  if (isDeviceName(out)) out = "_" + out;
  return out.size() < longName ? out : shorten(out);
}

Result<boost::urls::url> valid(std::string_view link) {
  static const std::string message = "Enter a complete HTTP or HTTPS link without credentials.";
  if (link.size() > maxLinkBytes) return fail(message);
  std::string encoded = encodeLink(link);  // the parsed view points into it
  auto parsed = boost::urls::parse_uri(encoded);
  if (!parsed) return fail(message);
  boost::urls::url url(*parsed);
  std::string scheme = toLower(url.scheme());
  if ((scheme != "http" && scheme != "https") || url.encoded_host().empty() || url.has_userinfo())
    return fail(message);
  url.set_scheme(scheme);
  return url;
}

bool magnet(std::string_view text) {
  return text.size() <= maxLinkBytes && startsWithFold(text, "magnet:?") && containsFold(text, "xt=urn:bt");
}

}  // namespace marvolin
