/*
 * Rebuilds an origin's final response head for the client from the parsed status line and the
 * fields that passedFields returns, then adds its own connection field. Interim heads skip the
 * parser and come back byte for byte.
 */
#include "transfer/proxy_response.h"

#include <boost/asio/buffer.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/parser.hpp>

#include "transfer/proxy_fields.h"
#include "transfer/proxy_request.h"

namespace marvolin {

namespace http = boost::beast::http;

bool interimResponse(std::string_view head) {
  // "HTTP/1.1 1xx": the status begins at the tenth byte.
  return head.size() > 9 && head.starts_with("HTTP/1.") && head[9] == '1';
}

std::optional<std::string> closingResponseHead(std::string_view text) {
  if (interimResponse(text)) return std::string(text);
  http::response_parser<http::empty_body> parser;
  parser.header_limit(kProxyHeadLimit);
  parser.eager(false);
  boost::beast::error_code ec;
  parser.put(boost::asio::buffer(text.data(), text.size()), ec);
  if ((ec && ec != http::error::need_more) || !parser.is_header_done()) return std::nullopt;
  const auto& head = parser.get();
  // The parser keeps the version as one number: 11 becomes "HTTP/1.1".
  std::string out = "HTTP/" + std::to_string(head.version() / 10) + "." + std::to_string(head.version() % 10) + " " +
                    std::to_string(head.result_int()) + " " + std::string(head.reason()) + "\r\n";
  out += passedFields(head, {"Proxy-Authenticate"});
  // The empty line ends the head here, so the caller can append body bytes directly.
  out += "Connection: close\r\n\r\n";
  return out;
}

}  // namespace marvolin
