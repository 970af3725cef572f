// The handler's gates over a real connection, and a few thousand hostile requests that must
// never crash or hang the engine.
#include <atomic>
#include <random>
#include <thread>

#include "base/json_reader.h"
#include "platform/file.h"
#include "tests/e2e/engine_fixture.h"
#include "tests/e2e/fuzz.h"

namespace marvolin::test {
namespace {

class GatesEndToEnd : public EngineTest {};

TEST_F(GatesEndToEnd, RefusalsOverTheWire) {
  const std::string key = this->key();
  const std::vector<AnswerCase> cases = {
      {"foreign origin",
       {.path = "/api/state", .headers = {{"X-Marvolin-Key", key}, {"Origin", "https://evil.example"}}},
       403,
       "Forbidden\n"},
      {"no key", {.path = "/api/state"}, 401, "Use the key under Chrome extension in Marvolin.\n"},
      {"wrong key",
       {.path = "/api/state", .headers = {{"X-Marvolin-Key", std::string(48, 'x')}}},
       401,
       "Use the key under Chrome extension in Marvolin.\n"},
      {"GET state",
       {.method = "GET", .path = "/api/state", .headers = {{"X-Marvolin-Key", key}}},
       405,
       "POST required\n"},
      {"host by name",
       {.path = "/api/state",
        .headers = {{"X-Marvolin-Key", key}},
        .host = "localhost:" + std::to_string(port)},
       403,
       "Forbidden\n"},
      {"large body",
       {.path = "/api/do", .headers = {{"X-Marvolin-Key", key}}, .body = std::string(40000, ' ') + "{}"},
       400,
       "Invalid request.\n"},
      {"page by name",
       {.method = "GET", .path = "/", .host = "localhost:" + std::to_string(port)},
       403,
       "Forbidden\n"},
  };
  expectAnswers(port, cases);
  TestResponse page = call(port, {.method = "GET", .path = "/"});
  EXPECT_EQ(page.status, 200) << "the dashboard page itself";
  EXPECT_FALSE(page.header("content-security-policy").empty());
}

// Random requests: raw bytes, well-formed keyed commands with broken bodies, and requests
// broken in their line, headers or length.
class HostileRequests : Fuzz {
 public:
  HostileRequests(unsigned seed, int port, std::string key) : Fuzz(seed), port_(port), key_(std::move(key)) {}

  std::string next() {
    if (chance(10)) return bytes(number(3000));
    std::string body = pick(bodies_);
    if (chance(30)) {
      body = damaged(body);
      return "POST /api/do HTTP/1.1\r\nHost: " + host() + "\r\nX-Marvolin-Key: " + key_ +
             "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    }
    if (chance(15)) body = bytes(number(40000));
    std::string method = chance(80) ? pick({"POST", "GET"}) : pick(methods_);
    std::string version = chance(85) ? " HTTP/1.1" : pick(versions_);
    std::string out = method + " " + pick(paths_) + (chance(10) ? bytes(8) : "") + version + "\r\n";
    if (!chance(5)) out += "Host: " + (chance(90) ? host() : pick({"localhost", "", "127.0.0.1"})) + "\r\n";
    if (chance(70)) out += "X-Marvolin-Key: " + (chance(80) ? key_ : bytes(48)) + "\r\n";
    if (chance(20)) out += "Origin: " + pick({"null", "chrome-extension://x", "http://evil", ""}) + "\r\n";
    if (chance(10))
      out += "Range: " + pick({"bytes=0-", "bytes=-1", "bytes=9-1", "bytes=x", "bytes=0-1,2-3"}) + "\r\n";
    if (chance(10)) out += bytes(20) + ": " + bytes(20) + "\r\n";
    if (chance(5)) out += "X-Long: " + std::string(20000, 'a') + "\r\n";
    if (chance(10)) out += "Transfer-Encoding: chunked\r\n";
    if (chance(5)) out += "Content-Length: abc\r\n";
    if (!chance(10))
      out += "Content-Length: " + std::to_string(body.size() + (chance(10) ? 100 : 0)) + "\r\n";
    out += "\r\n" + body;
    if (chance(10)) out.resize(out.size() / 2);
    return out;
  }

 private:
  std::string host() const { return "127.0.0.1:" + std::to_string(port_); }

  int port_;
  std::string key_;
  const std::vector<std::string> methods_ = {"POST", "GET", "PUT", "HEAD", "OPTIONS", "post", "P\x01ST", ""};
  const std::vector<std::string> paths_ = {"/api/do",
                                           "/api/state",
                                           "/api/save",
                                           "/api/setup",
                                           "/api/file/",
                                           "/api/file/%00",
                                           "/api/file/../../etc/passwd",
                                           "/",
                                           "/app.js",
                                           "/api",
                                           "/api/",
                                           "/%",
                                           "*",
                                           "//api/do",
                                           "/api/do?x=%zz",
                                           "http://127.0.0.1/api/do",
                                           "/api/import",
                                           "/api/pair"};
  const std::vector<std::string> versions_ = {" HTTP/1.1", " HTTP/1.0", " HTTP/9", "", " HTTP/1.1 extra"};
  const std::vector<std::string> bodies_ = {
      "{}",
      R"({"Action":"add","URL":"http://127.0.0.1:1/x"})",
      R"({"Action":"pause","ID":"all"})",
      R"({"Action":"resume","ID":"all"})",
      R"({"Action":"remove","ID":"all"})",
      R"({"Action":"settings","Limit":99})",
      R"({"Action":"add","URL":"magnet:?xt=urn:btih:1&dn=%zz"})",
      R"({"Action":"add","URL":"https://youtu.be/x"})",
      R"({"Action":"folder"})",
      "[",
      R"({"Action":)",
      "null",
      R"({"Mirrors":[1,2]})",
      R"({"Action":"add","URL":"http://\u0000/","Mirrors":["http://a/","http://b/"],"Expect":"zz"})",
      "key=&id=",
      "\xff\xfe",
      R"({"Action":"settings","Limit":2,"Connections":4,"From":10,"Until":10,"Schedule":true})"};
};

TEST_F(GatesEndToEnd, HostileRequestsNeverCrashOrHangTheEngine) {
  const std::string key = this->key();
  // A queue on disk to keep valid, with a job that stays pausable through the storm (a failed one
  // would not be: "resume all" leaves failed jobs to "retry").
  origin.serve("/slow.bin", {.body = content(8 << 20, 5), .throttle = 64 * 1024});
  const std::string id = add(origin.url("/slow.bin"));
  ASSERT_FALSE(id.empty());
  std::atomic<int> answered{0};
  std::vector<std::thread> workers;
  for (unsigned t = 0; t < 8; ++t)
    workers.emplace_back([&, t] {
      HostileRequests requests(1234 + t, port, key);
      for (int i = 0; i < 400; ++i)
        if (!sendRaw(port, requests.next(), 10).empty()) ++answered;
    });
  for (auto& w : workers) w.join();
  EXPECT_GT(answered.load(), 1000);
  TestResponse a = api("/api/state");
  EXPECT_EQ(a.status, 200) << "the engine still answers";
  EXPECT_TRUE(parseJson(a.body));
  EXPECT_EQ(act({{"Action", "pause"}, {"ID", "all"}}).status, 204) << "and still acts";
  ASSERT_TRUE(waitForStatus(id, "paused")) << boost::json::serialize(job(id));
  EXPECT_EQ(text(savedJob(id).at("Status")), "paused") << "the queue on disk reads whole, with the pause";
}

}  // namespace
}  // namespace marvolin::test
