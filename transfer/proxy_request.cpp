#include "transfer/proxy_request.h"

#include <boost/asio/buffer.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/url/parse.hpp>

#include "base/text.h"
#include "transfer/proxy_fields.h"

namespace marvolin {

namespace {

namespace http = boost::beast::http;
using Head = http::request<http::empty_body>;

std::string base64(std::string_view bytes) {
  static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    std::uint32_t n = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) n |= static_cast<unsigned char>(bytes[i + 2]);
    out += alphabet[(n >> 18) & 63];
    out += alphabet[(n >> 12) & 63];
    out += i + 1 < bytes.size() ? alphabet[(n >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? alphabet[n & 63] : '=';
  }
  return out;
}

ProxyRefusal badRequest() { return {400, "Bad Request"}; }

bool authorized(const Head& head, std::string_view token) {
  auto field = head.find("Proxy-Authorization");
  if (field == head.end()) return false;
  std::string_view value = trimSpace(field->value());
  auto blank = value.find(' ');
  if (blank == std::string_view::npos || !equalFold(value.substr(0, blank), "Basic")) return false;
  return constantTimeEqual(trimSpace(value.substr(blank + 1)), token);
}

// Only names and IP addresses: what a tunnel or a request names is dialed, nothing else.
bool dialableHost(boost::urls::host_type type) {
  return type == boost::urls::host_type::name || type == boost::urls::host_type::ipv4 ||
         type == boost::urls::host_type::ipv6;
}

ProxyVerdict tunnelTarget(const Head& head) {
  auto authority = boost::urls::parse_authority(head.target());
  if (!authority || authority->has_userinfo() || !authority->has_port() || authority->port_number() == 0 ||
      !dialableHost(authority->host_type()) || authority->host_address().empty())
    return badRequest();
  return ProxyTarget{authority->host_address(), authority->port_number(), true, {}};
}

ProxyVerdict forwardedTarget(const Head& head) {
  auto uri = boost::urls::parse_absolute_uri(head.target());
  if (!uri || uri->scheme_id() != boost::urls::scheme::http || !uri->has_authority() ||
      !dialableHost(uri->host_type()) || uri->host_address().empty())
    return badRequest();
  int port = 80;
  if (uri->has_port()) {
    port = uri->port_number();
    if (port == 0) return badRequest();
  }
  std::string path(uri->encoded_path());
  if (path.empty()) path = "/";
  if (uri->has_query()) path += "?" + std::string(uri->encoded_query());

  std::string out = std::string(head.method_string()) + " " + path + " HTTP/1.1\r\n";
  out += "Host: " + std::string(uri->encoded_host_and_port()) + "\r\n";
  out += passedFields(head, {"Host", "Proxy-Authorization", "TE", "Upgrade"});
  // One request per connection: the next one may be meant for another host, and is judged anew.
  out += "Connection: close\r\n\r\n";
  return ProxyTarget{uri->host_address(), port, false, std::move(out)};
}

}  // namespace

std::string basicToken(std::string_view user, std::string_view secret) {
  return base64(std::string(user) + ":" + std::string(secret));
}

ProxyVerdict judgeProxyRequest(std::string_view text, std::string_view token) {
  http::request_parser<http::empty_body> parser;
  parser.header_limit(kProxyHeadLimit);
  parser.eager(false);
  boost::beast::error_code ec;
  parser.put(boost::asio::buffer(text.data(), text.size()), ec);
  if ((ec && ec != http::error::need_more) || !parser.is_header_done()) return badRequest();
  const Head& head = parser.get();
  if (!authorized(head, token)) return ProxyRefusal{407, "Proxy Authentication Required"};
  if (head.method() == http::verb::connect) return tunnelTarget(head);
  return forwardedTarget(head);
}

std::string refusalAnswer(const ProxyRefusal& refusal) {
  std::string out = "HTTP/1.1 " + std::to_string(refusal.status) + " " + refusal.reason + "\r\n";
  if (refusal.status == 407) out += "Proxy-Authenticate: Basic realm=\"Marvolin\"\r\n";
  out += "Content-Length: 0\r\nConnection: close\r\n\r\n";
  return out;
}

}  // namespace marvolin
