// Pairing a phone through the handler, as the phone and the dashboard reach it, on the engine's
// own clock so that the code's five minutes and the request's two pass at once.
#include "api/pairing.h"

#include <gtest/gtest.h>

#include "api/handler.h"
#include "api/state_document.h"
#include "base/json_reader.h"
#include "tests/support/test_engine.h"

namespace marvolin {
namespace {

// The answer for a code already used, used up by wrong tries, or expired: the phone isn't told
// which. A code replaced by a newer one gets the next answer instead.
const char* const noCode = "No pairing code is active. Show a new code in Marvolin on the computer.\n";
const char* const wrongCode = "That code is not correct.\n";
const char* const expired = "This request expired. Try connecting again.\n";
const char* const notWaiting = "This phone is no longer waiting for an answer. Nothing was changed.\n";

// Calls the handler directly, without a socket, so the helpers set by hand what a server would
// supply: the peer address, the headers and the network mark. Time stands still unless a test
// advances it.
class PairingTest : public ::testing::Test {
 protected:
  PairingTest() {
    e->addr = "127.0.0.1:17839";
    e->state.Limit = 0;
    e->pairing.open = true;  // as if the network listener were up
    // The engine reads the fixture's clock each time it asks for the time, so advance() takes
    // effect at once.
    e->now = [this] { return clock; };
    h = handler(*e);
  }

  // A request of the dashboard on the computer itself.
  HttpResponse dashboard(const std::string& body, HeaderList extra = {}) {
    // Three things make this the dashboard's own request: the loopback peer, the engine's address
    // as Host, and the key. Extra headers are appended so that a test can spoil just that.
    HttpRequest r = request("/api/do", body, "127.0.0.1");
    r.headers = {{"Host", e->addr}, {"X-Marvolin-Key", e->key}};
    r.headers.insert(r.headers.end(), extra.begin(), extra.end());
    return serve(r);
  }
  // A phone's request through the network listener, from `peer`.
  HttpResponse phone(const std::string& path, const std::string& body,
                     const std::string& peer = "192.168.1.7") {
    HttpRequest r = request(path, body, peer);
    r.network = true;
    r.headers = {{"Host", "192.168.1.20:17839"}};
    return serve(r);
  }
  // Takes the request by value, so a test can send the same one again after changing the engine's
  // state.
  HttpResponse serve(HttpRequest r) {
    HttpResponse res;
    h->serve(r, res);
    return res;
  }
  std::string showCode() {
    HttpResponse res = dashboard(R"({"Action":"paircode"})");
    EXPECT_EQ(res.status, 200) << res.body;
    auto doc = parseJson(res.body);
    return doc ? std::string(doc->at("Code").as_string()) : "";
  }
  // The dashboard's answer to the request of `id`, as its dialog sends it.
  HttpResponse answer(const std::string& action, const std::string& id) {
    return dashboard(R"({"Action":")" + action + R"(","ID":")" + id + R"("})");
  }
  std::string shownID() { return e->pairing.ask ? e->pairing.ask->ID : ""; }
  // The code is pasted into the JSON as it is, so a test can pass an escape sequence through to
  // the parser.
  HttpResponse enter(const std::string& code) { return phone("/api/pair", R"({"Code":")" + code + R"("})"); }
  // A new request to be allowed; its token.
  std::string ask(const std::string& name = "Pixel", const std::string& peer = "192.168.1.7") {
    // The phone's name travels in "Mode". A 202 means that the request now waits for the user.
    HttpResponse res = phone("/api/pair", R"({"Mode":")" + name + R"("})", peer);
    EXPECT_EQ(res.status, 202) << res.body;
    auto doc = parseJson(res.body);
    return doc ? std::string(doc->at("Token").as_string()) : "";
  }
  // Same path as entering a code or asking; the field in the body, "Code", "Mode" or "ID", decides
  // which it is.
  HttpResponse poll(const std::string& token) { return phone("/api/pair", R"({"ID":")" + token + R"("})"); }
  void advance(int seconds) { clock += std::chrono::seconds(seconds); }

  static HttpRequest request(const std::string& path, const std::string& body, const std::string& peer) {
    HttpRequest r;
    r.method = "POST";
    r.target = r.path = path;
    r.body = body;
    r.remoteAddr = peer;
    return r;
  }

  // Members are destroyed in reverse order: the handler before the engine it serves, the engine
  // before its directory, and the clock last of all.
  WallClock::time_point clock = WallClock::now();
  test::TempDir dir;
  std::unique_ptr<Engine> e = test::openTestEngine(dir);
  std::unique_ptr<HttpHandler> h;
};

std::string keyAnswer(const Engine& e) {
  return R"({"Key":")" + e.key + R"(","Name":")" + computerName() + "\"}\n";
}

TEST_F(PairingTest, ACorrectCodeGivesTheKeyOnce) {
  std::string code = showCode();
  ASSERT_EQ(code.size(), 6u);
  EXPECT_EQ(code.find_first_not_of("0123456789"), std::string::npos);
  // The body holds the code with two spaces before it and, after JSON decoding, a tab behind it;
  // the blanks must be trimmed.
  HttpResponse paired = enter("  " + code + "\\t");
  EXPECT_EQ(paired.status, 200);
  EXPECT_EQ(paired.body, keyAnswer(*e));
  EXPECT_EQ(enter(code).body, noCode) << "a code serves once";
}

TEST_F(PairingTest, ANewCodeReplacesTheFirst) {
  std::string first = showCode();
  std::string second;
  // Two random codes may happen to be equal. Then the first would still be right, so the test
  // draws until they differ.
  do second = showCode();
  while (second == first);
  EXPECT_EQ(enter(first).body, wrongCode);
  EXPECT_EQ(enter(second).status, 200);
}

TEST_F(PairingTest, TheFifthWrongCodeDropsIt) {
  std::string code = showCode();
  // Any code but the right one: "000000", unless that is the code on show.
  std::string wrong = code == "000000" ? "000001" : "000000";
  // The fifth try is still answered as merely wrong. The loss shows at the next one, where even
  // the right code finds none active.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(enter(wrong).body, wrongCode) << i;
  EXPECT_EQ(enter(code).body, noCode);
}

TEST_F(PairingTest, ACodeLastsFiveMinutes) {
  std::string code = showCode();
  // The limit is inclusive: at 300 s the code still counts, at 301 s it doesn't. The first probe
  // uses a wrong code because the right one would be consumed.
  advance(300);
  std::string wrong = code == "000000" ? "000001" : "000000";
  EXPECT_EQ(enter(wrong).body, wrongCode) << "still on show at 300 s";
  advance(1);
  EXPECT_EQ(enter(code).body, noCode);
  EXPECT_TRUE(e->pairing.code.empty());
}

TEST_F(PairingTest, OnlyTheDashboardOnTheComputerShowsCodesAndAnswers) {
  const char* const openHere = "Open the dashboard on the computer running Marvolin.\n";
  const char* const answerHere = "Answer on the computer running Marvolin.\n";
  for (const char* action : {"paircode", "pairallow", "pairdeny"}) {
    SCOPED_TRACE(action);
    // No request is waiting and no ID is given, yet the refusal is about where the action was sent
    // from: that is checked first.
    std::string body = std::string(R"({"Action":")") + action + "\"}";
    const char* refusal = std::string(action) == "paircode" ? openHere : answerHere;
    // Key, host and address are all right here; the client header alone is enough for the refusal.
    EXPECT_EQ(dashboard(body, {{"X-Marvolin-Client", "Chrome"}}).body, refusal);
    HttpRequest fromPhone = request("/api/do", body, "192.168.1.7");
    fromPhone.network = true;
    fromPhone.headers = {{"Host", e->addr}, {"X-Marvolin-Key", e->key}};
    HttpResponse res = serve(fromPhone);
    EXPECT_EQ(res.status, 403);
    EXPECT_EQ(res.body, refusal);
  }
  // Without the network listener no phone could enter a code, so none is shown.
  e->pairing.open = false;
  HttpResponse off = dashboard(R"({"Action":"paircode"})");
  EXPECT_EQ(off.status, 409);
  EXPECT_EQ(off.body, "Turn on phone access in Settings and restart Marvolin first.\n");
}

TEST_F(PairingTest, AnAllowedPhoneGetsTheKey) {
  // Two separate values belong to one request: the token, which only the phone is given and polls
  // with, and the ID, which the dashboard shows and answers with.
  std::string token = ask("Pixel 8");
  EXPECT_EQ(token.size(), 24u);
  HttpResponse waiting = poll(token);
  EXPECT_EQ(waiting.status, 202);
  EXPECT_EQ(waiting.body, R"({"Token":")" + token + "\"}\n");
  std::string id = shownID();
  EXPECT_EQ(id.size(), 24u);
  EXPECT_NE(id, token) << "the dashboard never sees the phone's token";
  EXPECT_NE(stateDocument(*e).find(R"("pairRequest":{"ID":")" + id + R"(","IP":"192.168.1.7","Name":"Pixel 8"})"),
            std::string::npos);
  EXPECT_EQ(answer("pairallow", id).status, 204);
  // A second, contrary answer is accepted without complaint but changes nothing: the phone still
  // gets the key below.
  EXPECT_EQ(answer("pairdeny", id).status, 204) << "the first answer stays";
  EXPECT_NE(stateDocument(*e).find(R"("pairRequest":null)"), std::string::npos) << "answered: hidden";
  HttpResponse allowed = poll(token);
  EXPECT_EQ(allowed.status, 200);
  EXPECT_EQ(allowed.body, keyAnswer(*e));
  // Delivering the answer ends the request, so the key can't be fetched again with the same token.
  EXPECT_EQ(poll(token).body, expired) << "the phone learnt the answer";
}

TEST_F(PairingTest, ADeniedPhoneIsTold) {
  std::string token = ask();
  // Declining without naming the request hands nobody the key: it still answers the one that waits.
  EXPECT_EQ(dashboard(R"({"Action":"pairdeny"})").status, 204);
  HttpResponse denied = poll(token);
  EXPECT_EQ(denied.status, 403);
  EXPECT_EQ(denied.body, "The request was declined on the computer.\n");
}

TEST_F(PairingTest, ARequestLastsTwoMinutes) {
  std::string token = ask();
  std::string id = shownID();
  // One second past the two minutes. The state document hides the request though the phone hasn't
  // polled since.
  advance(121);
  EXPECT_NE(stateDocument(*e).find(R"("pairRequest":null)"), std::string::npos);
  HttpResponse late = answer("pairallow", id);
  EXPECT_EQ(late.status, 409);
  EXPECT_EQ(late.body, notWaiting);
  EXPECT_EQ(poll(token).body, expired);
}

// The dialog showed one request; by the click another client may have replaced it under the
// same name. Only an answer that names the request waiting now changes anything.
TEST_F(PairingTest, AnAnswerHoldsOnlyForTheRequestTheUserSaw) {
  ask("Pixel", "192.168.1.7");
  std::string seen = shownID();
  // The first request has to expire before one from another address is let in. Both carry the same
  // name, so only the ID tells them apart.
  advance(121);
  std::string intruder = ask("Pixel", "192.168.1.8");
  struct Case {
    const char* what;
    std::string body;
  };
  // A denial without an ID is not among these, because it is accepted for whichever request waits.
  const Case refused[] = {
      {"allow for the request that expired", R"({"Action":"pairallow","ID":")" + seen + R"("})"},
      {"deny for the request that expired", R"({"Action":"pairdeny","ID":")" + seen + R"("})"},
      {"allow naming no request", R"({"Action":"pairallow"})"},
      {"allow naming the phone's token", R"({"Action":"pairallow","ID":")" + intruder + R"("})"},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.what);
    HttpResponse res = dashboard(c.body);
    EXPECT_EQ(res.status, 409);
    EXPECT_EQ(res.body, notWaiting);
    // A refused answer must leave the waiting request as it was: present, unanswered, and still
    // reported to its phone as waiting.
    ASSERT_TRUE(e->pairing.ask);
    EXPECT_EQ(e->pairing.ask->answer, "");
    EXPECT_EQ(poll(intruder).status, 202);
  }
  EXPECT_EQ(answer("pairallow", shownID()).status, 204) << "once the user saw this one";
  EXPECT_EQ(poll(intruder).status, 200);
  EXPECT_EQ(answer("pairallow", seen).status, 409) << "nothing waits any more";
}

TEST_F(PairingTest, OneDeviceWaitsAtATime) {
  std::string first = ask("Pixel", "192.168.1.7");
  HttpResponse other = phone("/api/pair", R"({"Mode":"iPhone"})", "192.168.1.8");
  EXPECT_EQ(other.status, 429);
  EXPECT_EQ(other.body, "Another device is waiting for approval. Try again in a minute.\n");
  // Asking again from the same address replaces that phone's own request and makes its old token
  // useless; another address has to wait.
  std::string again = ask("Pixel", "192.168.1.7");
  EXPECT_NE(again, first);
  EXPECT_EQ(poll(first).body, expired);
  EXPECT_EQ(poll(again).status, 202);
  EXPECT_EQ(poll("").status, 202) << "an empty ID is a new request from the same address";
  advance(121);
  EXPECT_EQ(phone("/api/pair", "{}", "192.168.1.8").status, 202) << "the old request expired";
}

TEST_F(PairingTest, PhoneNames) {
  struct Case {
    std::string mode;
    std::string shown;
  };
  // Blanks are trimmed, a slash becomes an underscore, and names stop at 40 bytes. In the last
  // case 39 letters and a two-byte "é" make 41 bytes; cutting at 40 would split the character, so
  // it is dropped whole. All ask from one address, so each replaces the one before.
  for (const Case& c : {Case{"", "A phone"}, Case{"download", "A phone"}, Case{"  Pixel  ", "Pixel"},
                        Case{"a/b", "a_b"}, Case{std::string(50, 'x'), std::string(40, 'x')},
                        Case{std::string(39, 'x') + "\u00e9", std::string(39, 'x')}}) {
    ask(c.mode);
    ASSERT_TRUE(e->pairing.ask);
    EXPECT_EQ(e->pairing.ask->Name, c.shown) << c.mode;
  }
}

TEST_F(PairingTest, BrokenBodies) {
  // The fourth is valid JSON with the right field, but its code is a number and not a string.
  for (const char* body : {"", "{", "[]", R"({"Code":123456})", "null"}) {
    HttpResponse res = phone("/api/pair", body);
    EXPECT_EQ(res.status, 400) << body;
    EXPECT_EQ(res.body, "Invalid request.\n");
  }
}

TEST_F(PairingTest, HelloNamesTheComputerWithoutAKey) {
  // The body isn't JSON and is accepted all the same: this path answers before a phone has a key,
  // and its answer contains none.
  HttpResponse res = phone("/api/hello", "anything");
  EXPECT_EQ(res.status, 200);
  EXPECT_EQ(res.body, R"({"Marvolin":true,"Name":")" + computerName() + "\"}\n");
}

TEST_F(PairingTest, ANetworkRequestNeverReachesTheDashboardItself) {
  HttpResponse page = phone("/", "");
  EXPECT_EQ(page.status, 404);
  EXPECT_EQ(page.body, "Marvolin engine. Connect with the Marvolin phone app.\n");
  HttpRequest keyed = request("/api/state", "", "192.168.1.7");
  keyed.network = true;
  keyed.headers = {{"Host", "192.168.1.20:17839"}, {"X-Marvolin-Key", e->key}};
  EXPECT_EQ(serve(keyed).status, 200) << "a paired phone uses the key";
  // The same request through the same handler is now refused, so the switch is looked at on each
  // request and outweighs a valid key.
  e->pairing.open = false;
  EXPECT_EQ(serve(keyed).status, 403) << "phone access off";
  EXPECT_EQ(phone("/api/hello", "").status, 403);
}

TEST(LanAddresses, OnlyPrivateIPv4) {
  Engine machine;  // this machine's own interfaces
  // The list depends on the machine and may be empty, in which case the test passes. A colon would
  // mean IPv6, and 169.254 is the link-local range.
  for (const std::string& address : lanAddresses(machine)) {
    EXPECT_FALSE(address.starts_with("127.")) << address;
    EXPECT_FALSE(address.starts_with("169.254.")) << address;
    EXPECT_EQ(address.find(':'), std::string::npos) << address;
  }
}

}  // namespace
}  // namespace marvolin
