// HTTP calls of the end-to-end tests: one request per connection, and raw bytes for requests
// that no ordinary client would send.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "tests/support/test_connection.h"

namespace marvolin::test {

struct HttpCall {
  std::string method = "POST";
  std::string path;
  std::vector<std::pair<std::string, std::string>> headers;  // "Host" and "Content-Length" are added
  std::string body;
  std::string host;                   // the "Host" value; "ADDRESS:PORT" when empty
  std::string address = "127.0.0.1";  // the IPv4 address connected to
};

// Sends one request to `request.address` at `port` and reads its answer (at most `seconds`).
TestResponse call(int port, const HttpCall& request, int seconds = 30);
// Sends `bytes` as they are to `address` at `port`, ends the sending side, and returns whatever
// came back before the connection closed or `seconds` passed.
std::string sendRaw(int port, const std::string& bytes, int seconds = 5,
                    const std::string& address = "127.0.0.1");

// A request and the answer it must get over the wire.
struct AnswerCase {
  const char* what;
  HttpCall request;
  int status;
  std::string body;
};
// Sends each case's request and checks its status and body, and the headers that every answer of
// the engine carries.
void expectAnswers(int port, const std::vector<AnswerCase>& cases);

}  // namespace marvolin::test
