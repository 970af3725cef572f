// Names and links from outside: safe file names, usable web links, magnet links.
#pragma once

#include <boost/url/url.hpp>
#include <string>
#include <string_view>

#include "base/error.h"

namespace marvolin {

// A name that is safe as one file name on Windows (and so everywhere): never empty, no path
// separator, no control or invisible format characters, no device name, at most 195 bytes.
std::string clean(std::string_view name);

// `link` as it goes on the wire: after the authority, bytes outside ASCII and the printable
// characters that a path, query or fragment may not carry as they are (space, quote, "<", ">",
// "[", backslash, "]", "^", "`", "{", "|", "}") are percent-encoded, as a browser would. The authority
// and control characters are left for a parser to judge strictly. Works on relative references too.
std::string encodeLink(std::string_view link);

// The parsed link when `link` is a complete HTTP or HTTPS link without credentials, at most
// 16384 bytes long; the scheme comes back in lower case. Characters that browsers show in links
// but that a link may not carry as they are (spaces, non-ASCII letters, "|", ...) are
// percent-encoded first.
Result<boost::urls::url> valid(std::string_view link);

// True for a BitTorrent magnet link: at most 16384 bytes, "magnet:?" at the start and an
// "xt=urn:bt" exact topic, letter case ignored.
bool magnet(std::string_view text);

}  // namespace marvolin
