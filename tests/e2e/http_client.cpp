#include "tests/e2e/http_client.h"

#include <gtest/gtest.h>

namespace marvolin::test {

TestResponse call(int port, const HttpCall& request, int seconds) {
  std::string host = request.host.empty() ? request.address + ":" + std::to_string(port) : request.host;
  std::string out = request.method + " " + request.path + " HTTP/1.1\r\nHost: " + host + "\r\n";
  out += "Connection: close\r\n";
  for (const auto& [k, v] : request.headers) out += k + ": " + v + "\r\n";
  if (request.method != "GET" || !request.body.empty())
    out += "Content-Length: " + std::to_string(request.body.size()) + "\r\n";
  out += "\r\n" + request.body;
  TestConnection c(port, request.address.c_str());
  c.send(out);
  return c.readResponse(false, std::chrono::seconds(seconds));
}

std::string sendRaw(int port, const std::string& bytes, int seconds, const std::string& address) {
  TestConnection c(port, address.c_str());
  c.send(bytes);  // the engine may refuse before it has read everything
  c.shutdownWrite();
  c.closedWithin(std::chrono::seconds(seconds));
  return c.unread();
}

void expectAnswers(int port, const std::vector<AnswerCase>& cases) {
  for (const AnswerCase& c : cases) {
    SCOPED_TRACE(c.what);
    TestResponse a = call(port, c.request);
    EXPECT_EQ(a.status, c.status);
    EXPECT_EQ(a.body, c.body);
    EXPECT_EQ(a.header("cache-control"), "no-store");
    EXPECT_EQ(a.header("x-content-type-options"), "nosniff");
  }
}

}  // namespace marvolin::test
