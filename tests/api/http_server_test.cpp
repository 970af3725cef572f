/*
 * Runs a real server on a loopback port and sends it raw HTTP, checking answers, body and time
 * limits, file streaming, connection room and shutdown. The fixture's start() listens and fills in
 * the port, so it comes before a test connects. One shared handler serves the requests on threads
 * other than the test's; a test steers it through its file fields and its blocking route, and
 * learns from its counter how many requests got that far. Teardown releases blocked requests
 * before it shuts the server down, or they would hold up the shutdown.
 */
#include "api/http_server.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/support/test_connection.h"

namespace marvolin {
namespace {

using namespace std::chrono_literals;
using test::TestConnection;

// Describes each request in its answer; "/block" waits until released, "/throw" throws,
// "/file" opens the file the test names and streams it; "/stream" reads its body as it arrives,
// "/stream-unread" not at all.
class TestHandler final : public HttpHandler {
 public:
  std::size_t bodyLimit(const HttpRequest& head) const override {
    // The cap is inclusive: a body of 10 bytes to "/small" is handed over whole, one of 11 is
    // reported as too large. Other paths get 1,048,576 bytes.
    return head.path == "/small" ? 10 : 1 << 20;
  }
  // The prefix covers "/stream" and "/stream-unread" alike. The second has no branch in serve(),
  // so it gets the general answer while its body stays in the stream.
  bool streamsBody(const HttpRequest& head) const override { return head.path.starts_with("/stream"); }
  // As behind the phone service's hosting proxy, a header may name the client.
  std::string clientAddress(const HttpRequest& head) const override {
    std::string named = head.header("X-Client");
    // An absent header reads as an empty string, so a request without X-Client is counted under
    // its connection's own address.
    return named.empty() ? head.remoteAddr : named;
  }

  // The count goes up before any branch, so a test can poll it to learn that a request is inside
  // the handler even if it then blocks or throws. Paths without a branch of their own, and
  // "/block" once released, fall through to the description at the end.
  void serve(HttpRequest& req, HttpResponse& res) override {
    ++served;
    if (req.path == "/throw") throw std::runtime_error("handler fault");
    if (req.path == "/block") {
      std::unique_lock lk(mu_);
      // Set under the mutex, so awaitBlocked() can't miss it. The wait below gives the mutex up
      // again, which is what lets release() in.
      blocked_ = true;
      cv_.notify_all();
      // The predicate also covers a release that came first: released_ is never reset, so a later
      // "/block" passes straight through.
      cv_.wait(lk, [&] { return released_; });
    }
    if (req.path == "/file") {
      // The response takes the open descriptor, not the path. What happens to the name afterwards
      // can't change which file is streamed.
      res.file = FileHandle(::open(filePath.c_str(), O_RDONLY | O_CLOEXEC));
      res.fileOffset = fileOffset;
      res.fileLength = fileLength;
      if (afterAnswer) afterAnswer();
      return res.set("Content-Type", "application/octet-stream");
    }
    if (req.path == "/empty") return res.noContent();
    if (req.path == "/stream") return res.text(200, streamed(req));
    // The lookup is in lower case while the test sends "X-Test", so the echo also shows that
    // header names match in any case.
    res.set("X-Header", req.header("x-test"));
    res.body = req.method + " " + req.path + " ?" + req.query + " [" + req.body +
               "] large=" + (req.bodyTooLarge ? "yes" : "no") + " from=" + req.remoteAddr;
  }

  // The body read seven bytes at a time, or where reading it failed.
  static std::string streamed(const HttpRequest& req) {
    // Two things end the loop: a failed read, which keeps what had arrived so that a test can see
    // how far it got, and a read of zero bytes, which marks the end of the body. With at most
    // seven bytes a read, 100,000 bytes need at least 14,286 reads.
    std::string body;
    char chunk[7];
    for (;;) {
      // The second is granted to each read anew, not to the body as a whole. A pause of 500 ms
      // between two parts is therefore survived, while a part that never comes makes the read
      // fail.
      auto got = req.bodyStream->read(chunk, sizeof chunk, std::chrono::seconds(1));
      if (!got) return "[" + body + "] failed";
      if (*got == 0) return "[" + body + "]";
      body.append(chunk, *got);
    }
  }

  // Returns once one "/block" request has got in, and at once ever after, since the flag stays
  // set. Tests that block several requests poll the counter instead.
  void awaitBlocked() {
    std::unique_lock lk(mu_);
    cv_.wait(lk, [&] { return blocked_; });
  }
  // Opens "/block" for good and may be called again without effect, as teardown does after tests
  // that already called it.
  void release() {
    std::lock_guard lk(mu_);
    released_ = true;
    cv_.notify_all();
  }

  // Atomic because tests poll it from their own thread while requests are being served.
  std::atomic<int> served = 0;
  std::string filePath;
  std::int64_t fileOffset = 0, fileLength = 0;
  // Changes the file once "/file" has its answer, as anyone may once a route lets go of the
  // engine lock and before the server streams the bytes.
  std::function<void()> afterAnswer;

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool blocked_ = false, released_ = false;
};

class HttpServerTest : public testing::Test {
 protected:
  // Port 0 lets the system pick a free port, which port() then reports, so tests never compete for
  // a fixed one. An error the server reports while running fails the test through the callback.
  void start(HttpLimits limits = {}) {
    auto s = HttpServer::listen("127.0.0.1", 0);
    ASSERT_TRUE(s) << s.error().text();
    server_ = std::move(*s);
    port_ = server_->port();
    server_->start(
        handler_, [](const Error& e) { ADD_FAILURE() << e.text(); }, limits);
  }
  void TearDown() override {
    // Release comes first: a request still waiting in "/block" would otherwise use up the five
    // seconds. The server is null if listening failed.
    handler_->release();
    if (server_) server_->shutdown(5s);
  }

  // Exists before start(), so a test can set the file fields before a request can read them. Being
  // declared ahead of the server, this pointer is destroyed after it.
  std::shared_ptr<TestHandler> handler_ = std::make_shared<TestHandler>();
  std::unique_ptr<HttpServer> server_;
  int port_ = 0;
};

TEST_F(HttpServerTest, AnswersAndKeepsTheConnection) {
  start();
  TestConnection c(port_);
  // The path arrives decoded, "/a%20b/c" as "/a b/c", while the query is passed on as written:
  // "%41" does not become "A".
  ASSERT_TRUE(c.send("GET /a%20b/c?x=%41&y HTTP/1.1\r\nHost: h\r\nX-Test: one\r\n\r\n"));
  auto first = c.readResponse();
  EXPECT_EQ(first.status, 200);
  EXPECT_EQ(first.body, "GET /a b/c ?x=%41&y [] large=no from=127.0.0.1");
  EXPECT_EQ(first.header("x-header"), "one");
  EXPECT_EQ(first.header("content-length"), std::to_string(first.body.size()));
  ASSERT_TRUE(c.send("POST /p HTTP/1.1\r\nHost: h\r\nContent-Length: 5\r\n\r\nhello"));
  EXPECT_EQ(c.readResponse().body, "POST /p ? [hello] large=no from=127.0.0.1");
  // Asking for the close lets the test look at everything the server sent after the head; a stray
  // body would show up as unread bytes.
  ASSERT_TRUE(c.send("HEAD /h HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n"));
  auto head = c.readResponse(true);
  EXPECT_EQ(head.status, 200);
  // HEAD reports the length its description would have, here 36 bytes, though none of them are
  // sent.
  EXPECT_EQ(head.header("content-length"),
            std::to_string(std::string("HEAD /h ? [] large=no from=127.0.0.1").size()));
  EXPECT_TRUE(c.closedWithin(10s));
  EXPECT_EQ(c.unread(), "");  // no body after the answer to HEAD
}

TEST_F(HttpServerTest, AnswersPipelinedRequestsInOrder) {
  start();
  TestConnection c(port_);
  // All three requests go out in one send, so the server must keep the bytes that follow one
  // request and start the next from them. The last body has no declared length and ends at its
  // zero chunk.
  ASSERT_TRUE(
      c.send("GET /1 HTTP/1.1\r\nHost: h\r\n\r\nGET /empty HTTP/1.1\r\nHost: h\r\n\r\n"
             "POST /3 HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n"));
  EXPECT_TRUE(c.readResponse().body.starts_with("GET /1 "));
  auto empty = c.readResponse();
  EXPECT_EQ(empty.status, 204);
  // An empty string here means the header is absent, as it must be on a 204.
  EXPECT_EQ(empty.header("content-length"), "");
  EXPECT_TRUE(c.readResponse().body.starts_with("POST /3 ? [abc]"));
}

TEST_F(HttpServerTest, CapsBodiesPerRoute) {
  start();
  // The second field is a piece of the handler's description. Its ending, "yes" or "no", also
  // decides whether the connection must close.
  struct Case {
    std::string request;
    std::string body;
  };
  // The three cases are a body exactly at the cap, one whose declared length already exceeds it,
  // and one of two 8-byte chunks that passes 10 only while being read. In the last, the first
  // chunk would fit, yet the handler gets an empty body and not a part of one.
  for (const Case& k :
       {Case{"POST /small HTTP/1.1\r\nHost: h\r\nContent-Length: 10\r\n\r\n0123456789",
             "[0123456789] large=no"},
        Case{"POST /small HTTP/1.1\r\nHost: h\r\nContent-Length: 11\r\n\r\n0123456789A", "[] large=yes"},
        Case{"POST /small HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\n"
             "8\r\n01234567\r\n8\r\n89ABCDEF\r\n0\r\n\r\n",
             "[] large=yes"}}) {
    TestConnection c(port_);
    ASSERT_TRUE(c.send(k.request));
    auto r = c.readResponse();
    EXPECT_NE(r.body.find(k.body), std::string::npos) << r.body;
    if (k.body.ends_with("yes")) {
      EXPECT_EQ(r.header("connection"), "close");  // the rest of the body is never read
      EXPECT_TRUE(c.closedWithin(10s));
    }
  }
}

TEST_F(HttpServerTest, SendsContinueBeforeReadingAnExpectedBody) {
  start();
  TestConnection c(port_);
  // The head goes out alone and the four bytes follow only after the 100. A server that waited for
  // the body first would leave both sides waiting.
  ASSERT_TRUE(c.send("POST /p HTTP/1.1\r\nHost: h\r\nContent-Length: 4\r\nExpect: 100-continue\r\n\r\n"));
  EXPECT_EQ(c.readResponse().status, 100);
  ASSERT_TRUE(c.send("body"));
  EXPECT_NE(c.readResponse().body.find("[body]"), std::string::npos);
}

TEST_F(HttpServerTest, AStreamedBodyIsReadAsItArrives) {
  // The 300 ms request limit is shorter than the pause below, so an ordinary body would be cut off
  // during it.
  start(HttpLimits{.headers = 5s, .request = 300ms, .idle = 45s});
  TestConnection c(port_);
  std::string body;
  // Letters in a cycle of 26 make a lost, doubled or misplaced piece show up in the comparison.
  for (int i = 0; i < 100000; ++i) body.push_back(static_cast<char>('a' + i % 26));
  ASSERT_TRUE(
      c.send("POST /stream HTTP/1.1\r\nHost: h\r\nContent-Length: 100000\r\n\r\n" + body.substr(0, 50)));
  std::this_thread::sleep_for(500ms);  // past the request limit, which a streamed body does not have
  ASSERT_TRUE(c.send(body.substr(50)));
  EXPECT_EQ(c.readResponse().body, "[" + body + "]\n");
  ASSERT_TRUE(
      c.send("POST /stream HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\n"
             "3\r\nabc\r\n9\r\ndefghijkl\r\n0\r\n\r\n"));
  EXPECT_EQ(c.readResponse().body, "[abcdefghijkl]\n") << "the same connection goes on";
  // Four of ten bytes arrive. The handler still answers with what it has, but the missing six
  // leave no known place for a next request to start, so the connection closes.
  ASSERT_TRUE(c.send("POST /stream HTTP/1.1\r\nHost: h\r\nContent-Length: 10\r\n\r\nhalf"));
  EXPECT_EQ(c.readResponse().body, "[half] failed\n") << "a read that waits too long fails";
  EXPECT_TRUE(c.closedWithin(10s));

  TestConnection unread(port_);
  // All ten bytes are sent, yet the handler reads none. Were the connection kept, they would be
  // taken for the start of the next request.
  ASSERT_TRUE(unread.send("POST /stream-unread HTTP/1.1\r\nHost: h\r\nContent-Length: 10\r\n\r\n0123456789"));
  EXPECT_EQ(unread.readResponse().status, 200);
  EXPECT_TRUE(unread.closedWithin(10s)) << "a body left unread ends the connection";
}

TEST_F(HttpServerTest, ClosesSlowHeadersSlowBodiesAndIdleConnections) {
  start(HttpLimits{.headers = 200ms, .request = 400ms, .idle = 300ms});
  TestConnection silent(port_);  // connects and never sends
  TestConnection slowHead(port_);
  ASSERT_TRUE(slowHead.send("GET / HTTP/1.1\r\nHost: h\r\n"));
  TestConnection slowBody(port_);
  // The head is complete, so the header limit can't be what ends this connection; only six bytes
  // of body are missing.
  ASSERT_TRUE(slowBody.send("POST / HTTP/1.1\r\nHost: h\r\nContent-Length: 10\r\n\r\nhalf"));
  TestConnection idle(port_);
  ASSERT_TRUE(idle.send("GET / HTTP/1.1\r\nHost: h\r\n\r\n"));
  EXPECT_EQ(idle.readResponse().status, 200);

  EXPECT_TRUE(silent.closedWithin(10s));
  EXPECT_TRUE(slowHead.closedWithin(10s));
  EXPECT_TRUE(slowBody.closedWithin(10s));
  EXPECT_TRUE(idle.closedWithin(10s));
  EXPECT_EQ(slowHead.unread() + slowBody.unread() + silent.unread(), "");  // dropped without an answer
  // Only the idle connection ever sent a whole request. The others were dropped before the handler
  // was called.
  EXPECT_EQ(handler_->served, 1);
}

// A body that starts late, or comes in slower than the floor, costs only its own connection, long
// before the request limit.
TEST_F(HttpServerTest, ABodyThatStartsLateOrCreepsIsCutOff) {
  // The request limit is set far beyond what the test waits for, so a connection closed here was
  // closed by the start or rate limit.
  start(HttpLimits{.request = 60s, .bodyStart = 300ms, .bodyRate = 1000});
  const std::string head = "POST /p HTTP/1.1\r\nHost: h\r\nContent-Length: 2000\r\n\r\n";
  TestConnection late(port_);
  ASSERT_TRUE(late.send(head));
  TestConnection creeping(port_);
  ASSERT_TRUE(creeping.send(head));
  bool closed = false;
  // Even all 200 rounds would send only 200 of the 2,000 bytes, so the request can't complete and
  // be answered. A failed send counts as closed too.
  for (int i = 0; i < 200 && !closed; ++i)  // 10 bytes a second
    closed = !creeping.send("x") || creeping.closedWithin(100ms);
  EXPECT_TRUE(closed);
  EXPECT_TRUE(late.closedWithin(10s));
  EXPECT_EQ(late.unread() + creeping.unread(), "") << "dropped without an answer";

  TestConnection steady(port_);  // 2,000 bytes over 0.8 s, above the floor once begun
  ASSERT_TRUE(steady.send(head));
  // This pause stays under the 300 ms allowed before the first byte. After it, 500 bytes every 200
  // ms make about 2,500 a second against a floor of 1,000.
  std::this_thread::sleep_for(200ms);
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(steady.send(std::string(500, 'y')));
    std::this_thread::sleep_for(200ms);
  }
  EXPECT_NE(steady.readResponse().body.find("[" + std::string(2000, 'y') + "]"), std::string::npos);
  // An ordinary body is gathered before the handler runs, so the two that were cut off never
  // reached it.
  EXPECT_EQ(handler_->served, 1);
}

// One client may have so many requests in progress; the computer's own 127.0.0.1 has no such limit.
TEST_F(HttpServerTest, AClientHasAFewRequestsInProgressAtOnce) {
  start(HttpLimits{.busyPerClient = 2});
  std::vector<std::unique_ptr<TestConnection>> blocked;
  for (int i = 0; i < 2; ++i) {
    blocked.push_back(std::make_unique<TestConnection>(port_, "127.0.0.1", "127.0.0.2"));
    ASSERT_TRUE(blocked.back()->send("GET /block HTTP/1.1\r\nHost: h\r\n\r\n"));
  }
  // Both requests must be inside the handler before the third is sent, or it might not meet the
  // cap. This waits up to ten seconds, 1,000 times 10 ms.
  for (int i = 0; i < 1000 && handler_->served < 2; ++i) std::this_thread::sleep_for(10ms);
  ASSERT_EQ(handler_->served, 2);
  TestConnection third(port_, "127.0.0.1", "127.0.0.2");
  ASSERT_TRUE(third.send("POST /p HTTP/1.1\r\nHost: h\r\nContent-Length: 3\r\n\r\nabc"));
  EXPECT_EQ(third.readResponse().status, 503);
  EXPECT_TRUE(third.closedWithin(10s));
  for (const char* from : {"127.0.0.3", "127.0.0.1"}) {
    TestConnection other(port_, "127.0.0.1", from);
    ASSERT_TRUE(other.send("GET /x HTTP/1.1\r\nHost: h\r\n\r\n"));
    EXPECT_EQ(other.readResponse().status, 200) << from;
  }
  handler_->release();
  for (auto& c : blocked) EXPECT_EQ(c->readResponse().status, 200);
  TestConnection again(port_, "127.0.0.1", "127.0.0.2");
  ASSERT_TRUE(again.send("GET /x HTTP/1.1\r\nHost: h\r\n\r\n"));
  EXPECT_EQ(again.readResponse().status, 200) << "answered requests count no longer";
}

// A header names the client, but only the connection itself can be the computer's own peer: a
// network client that names 127.0.0.1 is held to the cap like any other.
TEST_F(HttpServerTest, NamingTheComputerInAHeaderLiftsNoCap) {
  start(HttpLimits{.busyPerClient = 2});
  std::vector<std::unique_ptr<TestConnection>> blocked;
  for (int i = 0; i < 2; ++i) {
    blocked.push_back(std::make_unique<TestConnection>(port_, "127.0.0.1", "127.0.0.2"));
    ASSERT_TRUE(blocked.back()->send("GET /block HTTP/1.1\r\nHost: h\r\nX-Client: 127.0.0.1\r\n\r\n"));
  }
  for (int i = 0; i < 1000 && handler_->served < 2; ++i) std::this_thread::sleep_for(10ms);
  ASSERT_EQ(handler_->served, 2);
  TestConnection third(port_, "127.0.0.1", "127.0.0.2");
  ASSERT_TRUE(third.send("GET /x HTTP/1.1\r\nHost: h\r\nX-Client: 127.0.0.1\r\n\r\n"));
  EXPECT_EQ(third.readResponse().status, 503);
  TestConnection own(port_);
  ASSERT_TRUE(own.send("GET /x HTTP/1.1\r\nHost: h\r\n\r\n"));
  EXPECT_EQ(own.readResponse().status, 200) << "the computer itself is never capped";
  handler_->release();
  for (auto& c : blocked) EXPECT_EQ(c->readResponse().status, 200);
}

// However many connections other peers hold busy, the computer's own peer finds room.
TEST_F(HttpServerTest, SomeConnectionsAreKeptForTheComputerItself) {
  start(HttpLimits{.keptForLoopback = 2, .connections = 8});
  std::vector<std::unique_ptr<TestConnection>> network;
  for (int i = 0; i < 6; ++i) {
    std::string from = "127.0.0." + std::to_string(10 + i);
    network.push_back(std::make_unique<TestConnection>(port_, "127.0.0.1", from.c_str()));
    ASSERT_TRUE(network.back()->send("GET /block HTTP/1.1\r\nHost: h\r\n\r\n"));
  }
  for (int i = 0; i < 1000 && handler_->served < 6; ++i) std::this_thread::sleep_for(10ms);
  ASSERT_EQ(handler_->served, 6);
  TestConnection turnedAway(port_, "127.0.0.1", "127.0.0.20");
  ASSERT_TRUE(turnedAway.send("GET /x HTTP/1.1\r\nHost: h\r\n\r\n"));
  EXPECT_TRUE(turnedAway.closedWithin(10s));
  // A connection without a place is closed with no answer at all, unlike a client over its cap,
  // which gets a 503.
  EXPECT_EQ(turnedAway.unread(), "");
  // These come one after another, each connection ending with its round, so the three need no more
  // than the places kept.
  for (int i = 0; i < 3; ++i) {
    TestConnection own(port_);
    ASSERT_TRUE(own.send("GET /x HTTP/1.1\r\nHost: h\r\n\r\n"));
    EXPECT_EQ(own.readResponse().status, 200) << i;
  }
  handler_->release();
}

TEST_F(HttpServerTest, DripFedHeadersStillMeetTheHeaderLimit) {
  // The loop lasts about ten seconds at most, less than the 20 s request limit. Only the header
  // limit, which new lines must not extend, can close the connection in that time.
  start(HttpLimits{.headers = 300ms, .request = 20s, .idle = 45s});
  TestConnection c(port_);
  ASSERT_TRUE(c.send("GET / HTTP/1.1\r\n"));
  bool closed = false;
  for (int i = 0; i < 200 && !closed; ++i) {  // a header line every 50 ms, never the end
    closed = !c.send("X-" + std::to_string(i) + ": y\r\n") || c.closedWithin(50ms);
  }
  EXPECT_TRUE(closed);
  EXPECT_EQ(handler_->served, 0);
}

// 300,000 bytes, more than one chunk of streaming, of the letters from `first` on.
std::string letters(char first) {
  std::string data;
  // Twenty letters in a cycle: 'a' gives "a" to "t" and 'A' gives "A" to "T", so two such files
  // have the same length and differ in every byte.
  for (int i = 0; i < 300000; ++i) data.push_back(static_cast<char>(first + i % 20));
  return data;
}

TEST_F(HttpServerTest, StreamsFileRanges) {
  test::TempDir dir;
  std::string data = letters('a');
  std::ofstream(dir / "f", std::ios::binary) << data;
  handler_->filePath = dir / "f";
  // The range skips 1,000 bytes at the front and, ending at 291,000, leaves out 9,000 at the end.
  handler_->fileOffset = 1000;
  handler_->fileLength = 290000;
  start();
  TestConnection c(port_);
  // The HEAD request follows in the same send. Its answer can be read only if the file before it
  // ended exactly at its announced length.
  ASSERT_TRUE(c.send("GET /file HTTP/1.1\r\nHost: h\r\n\r\nHEAD /file HTTP/1.1\r\nHost: h\r\n\r\n"));
  auto r = c.readResponse();
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, data.substr(1000, 290000));
  auto head = c.readResponse(true);
  EXPECT_EQ(head.header("content-length"), "290000");
}

TEST_F(HttpServerTest, StreamsTheOpenedFileEvenWhenItsPathIsReplaced) {
  test::TempDir dir;
  std::string original = letters('a'), replacement = letters('A');
  std::ofstream(dir / "f", std::ios::binary) << original;
  std::ofstream(dir / "other", std::ios::binary) << replacement;
  handler_->filePath = dir / "f";
  handler_->fileLength = static_cast<std::int64_t>(original.size());
  bool replaced = false;  // only the first answer sees its path replaced
  handler_->afterAnswer = [&] {
    // The exchange returns the old value and sets the flag, so the rename runs once. On the second
    // request "other" is gone and renaming it would fail.
    if (!std::exchange(replaced, true)) {
      ASSERT_EQ(::rename((dir / "other").c_str(), (dir / "f").c_str()), 0);
    }
  };
  start();
  TestConnection c(port_);
  ASSERT_TRUE(c.send("GET /file HTTP/1.1\r\nHost: h\r\n\r\n"));
  auto r = c.readResponse();
  EXPECT_EQ(r.status, 200);
  // Compared as a plain truth value, so a failure doesn't print 300,000 bytes twice.
  EXPECT_TRUE(r.body == original) << "the bytes sent are not those of the file the answer opened";
  ASSERT_TRUE(c.send("GET /file HTTP/1.1\r\nHost: h\r\n\r\n"));
  EXPECT_TRUE(c.readResponse().body == replacement) << "a new request opens the path anew";
}

TEST_F(HttpServerTest, ClosesTheConnectionWhenTheFileShrinksBeforeItsLengthIsSent) {
  test::TempDir dir;
  std::string data = letters('a');
  std::ofstream(dir / "f", std::ios::binary) << data;
  handler_->filePath = dir / "f";
  handler_->fileLength = static_cast<std::int64_t>(data.size());
  // Truncating changes the very file that is open, unlike a rename, so the stream runs out after
  // 1,000 bytes although 300,000 have been announced.
  handler_->afterAnswer = [&] { ASSERT_EQ(::truncate((dir / "f").c_str(), 1000), 0); };
  start();
  TestConnection c(port_);
  ASSERT_TRUE(c.send("GET /file HTTP/1.1\r\nHost: h\r\n\r\n"));
  auto r = c.readResponse();
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.header("content-length"), std::to_string(data.size()));
  EXPECT_TRUE(r.body == data.substr(0, 1000)) << r.body.size() << " bytes";
  EXPECT_TRUE(c.closedWithin(10s)) << "a short body on an open connection reads as a whole answer";
}

TEST_F(HttpServerTest, RefusesMalformedRequestsAndSurvivesHandlerFaults) {
  start();
  // Each request has its own connection, so one refusal can't affect the next. Among them are a
  // header line without a colon, targets that are not a plain path, and a Host sent twice, whether
  // the values agree or the names differ in case.
  for (std::string bad :
       {"NOT HTTP AT ALL\r\n\r\n", "GET /x HTTP/1.1\r\nBad Header\r\n\r\n",
        "GET * HTTP/1.1\r\nHost: h\r\n\r\n", "POST http://evil.example/api/state HTTP/1.1\r\nHost: h\r\n\r\n",
        "GET //evil.example HTTP/1.1\r\nHost: h\r\nHost: h\r\n\r\n",
        "GET / HTTP/1.1\r\nHost: h\r\nhost: other\r\n\r\n"}) {
    TestConnection c(port_);
    ASSERT_TRUE(c.send(bad));
    EXPECT_EQ(c.readResponse().status, 400) << bad;
  }
  TestConnection big(port_);
  // Well formed but oversized, so it gets a status of its own instead of the 400 above.
  ASSERT_TRUE(big.send("GET / HTTP/1.1\r\nHost: h\r\nX-Big: " + std::string(100000, 'b') + "\r\n\r\n"));
  EXPECT_EQ(big.readResponse().status, 431);

  // The exception costs the connection it happened on. The page fetched afterwards shows that the
  // server goes on serving others.
  TestConnection faulty(port_);
  ASSERT_TRUE(faulty.send("GET /throw HTTP/1.1\r\nHost: h\r\n\r\n"));
  EXPECT_TRUE(faulty.closedWithin(10s));
  EXPECT_EQ(test::getPage(port_, "/after").status, 200);
}

TEST_F(HttpServerTest, ShutdownClosesIdleConnectionsAndWaitsForRequestsInProgress) {
  start();
  TestConnection idle(port_);
  ASSERT_TRUE(idle.send("GET / HTTP/1.1\r\nHost: h\r\n\r\n"));
  ASSERT_EQ(idle.readResponse().status, 200);
  TestConnection busy(port_);
  ASSERT_TRUE(busy.send("GET /block HTTP/1.1\r\nHost: h\r\n\r\n"));
  // Shutdown must find this request inside the handler; started earlier, it might close the
  // connection as an idle one.
  handler_->awaitBlocked();

  // Read while the other thread still runs, hence atomic. The plain flag below is read only after
  // the join, which makes it visible here.
  std::atomic<bool> done = false;
  bool drained = false;
  std::thread stopper([&] {
    drained = server_->shutdown(60s);
    done = true;
  });
  EXPECT_TRUE(idle.closedWithin(10s));  // closed at once, while the busy request goes on
  EXPECT_FALSE(done);
  handler_->release();
  auto r = busy.readResponse();
  EXPECT_EQ(r.status, 200);
  // The client didn't ask for a close; the server announces it because it is shutting down.
  EXPECT_EQ(r.header("connection"), "close");
  stopper.join();
  EXPECT_TRUE(drained);
  EXPECT_FALSE(TestConnection(port_).connected());  // no longer listening
}

TEST_F(HttpServerTest, ShutdownAbandonsRequestsPastTheLimit) {
  start();
  TestConnection busy(port_);
  ASSERT_TRUE(busy.send("GET /block HTTP/1.1\r\nHost: h\r\n\r\n"));
  handler_->awaitBlocked();
  // False tells the caller that a request was still running when the time was up.
  EXPECT_FALSE(server_->shutdown(100ms));
  handler_->release();  // the abandoned request ends on its own, and its connection with it
  EXPECT_TRUE(busy.closedWithin(10s));
}

TEST_F(HttpServerTest, ClosesTheOldestIdleConnectionToAdmitANewOne) {
  start(HttpLimits{.connections = 8});
  std::vector<std::unique_ptr<TestConnection>> held;
  for (int i = 0; i < 8; ++i) {  // each sends one header line and holds
    held.push_back(std::make_unique<TestConnection>(port_));
    // The head is never finished, so each connection holds one of the eight places without a
    // request in progress.
    ASSERT_TRUE(held.back()->send("GET /slow HTTP/1.1\r\n"));
    std::this_thread::sleep_for(5ms);  // so that their ages differ
  }
  TestConnection busy(port_);  // a request being answered is never cut off to make room
  ASSERT_TRUE(busy.send("GET /block HTTP/1.1\r\nHost: h\r\n\r\n"));
  handler_->awaitBlocked();
  EXPECT_TRUE(held.front()->closedWithin(10s)) << "the oldest idle connection is closed";
  std::vector<std::unique_ptr<TestConnection>> newcomers;
  // The busy request took the first held connection's place, so seven are left. The first seven
  // newcomers use those up; each later one takes the place of an earlier newcomer that has its
  // answer and sits idle.
  for (int i = 0; i < 20; ++i) {  // newcomers that stay open keep getting in, each at an old one's cost
    newcomers.push_back(std::make_unique<TestConnection>(port_));
    ASSERT_TRUE(newcomers.back()->send("GET /fresh HTTP/1.1\r\nHost: h\r\n\r\n"));
    EXPECT_EQ(newcomers.back()->readResponse().status, 200) << i;
  }
  for (auto& c : held) EXPECT_TRUE(c->closedWithin(1s));
  handler_->release();
  EXPECT_EQ(busy.readResponse().status, 200);
}

TEST(HttpServerListen, ReportsATakenPort) {
  auto first = HttpServer::listen("127.0.0.1", 0);
  ASSERT_TRUE(first);
  // The first listener stays in scope to the end of the test, which keeps its port taken for the
  // second attempt.
  int port = (*first)->port();
  auto second = HttpServer::listen("127.0.0.1", port);
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().text(),
            "listen tcp 127.0.0.1:" + std::to_string(port) + ": bind: address already in use");
  EXPECT_FALSE(HttpServer::listen("localhost", 1));
}

}  // namespace
}  // namespace marvolin
