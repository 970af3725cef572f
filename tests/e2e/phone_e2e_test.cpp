// Phones as they reach the real engine: from their own network namespace through a veth pair, so
// that every request arrives from a private address on the engine's network interface. Pairing
// on the local network, the switch of phone access, and the phone service of service mode, each
// with a bounded storm of hostile requests from the phone's side.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <boost/json.hpp>
#include <filesystem>
#include <thread>

#include "engine/journal.h"
#include "platform/file.h"
#include "tests/e2e/child_process.h"
#include "tests/e2e/fuzz.h"
#include "tests/e2e/http_client.h"
#include "tests/e2e/net_namespaces.h"
#include "tests/support/origin.h"
#include "tests/support/temp_dir.h"

namespace marvolin::test {
namespace {

using Json = boost::json::object;
using HeaderList = std::vector<std::pair<std::string, std::string>>;

const char* const portTaken =
    "Marvolin could not start listening on the network. Another program may be using the port.\n";

class PhoneNetwork : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "network namespaces need root";
    if (std::string why = net.make(); !why.empty()) GTEST_SKIP() << why;
    std::filesystem::create_directories(dir / "home");
  }

  // Starts the engine in its namespace with `flags` and `env` added.
  void start(std::vector<std::string> flags, std::map<std::string, std::optional<std::string>> env = {}) {
    engine.reset();
    std::vector<std::string> args = {"--dir", dir / "downloads", "--port", std::to_string(port)};
    args.insert(args.end(), flags.begin(), flags.end());
    ChildOptions options{net.inEngineNamespace(MARVOLIN_BINARY, args),
                         {{"HOME", dir / "home"},
                          {"MARVOLIN_ALLOW_LOOPBACK", "1"},
                          {"DISPLAY", std::nullopt},
                          {"WAYLAND_DISPLAY", std::nullopt}}};
    options.env.merge(env);
    engine = std::make_unique<ChildProcess>("/usr/bin/nsenter", options);
    ASSERT_TRUE(engine->started());
    const std::string line = engine->readLine(), prefix = "http://127.0.0.1:" + std::to_string(port) + "/#";
    ASSERT_TRUE(line.starts_with(prefix) && line.size() == prefix.size() + 48)
        << line << engine->stderrText();
    key = line.substr(prefix.size());
  }
  void stop() {
    engine->signal(SIGTERM);
    EXPECT_EQ(engine->wait(std::chrono::seconds(20)), 0);
  }

  // A keyed POST of the dashboard on the computer itself.
  TestResponse dashboard(const std::string& path, const std::string& body = "") {
    TestResponse r;
    net.onEngineSide([&] {
      r = call(port, {.path = path, .headers = {{"X-Marvolin-Key", key}}, .body = body}, 10);
    });
    return r;
  }
  TestResponse act(const Json& command) { return dashboard("/api/do", boost::json::serialize(command)); }
  Json state() {
    TestResponse r = dashboard("/api/state");
    EXPECT_EQ(r.status, 200) << r.body;
    return r.status == 200 ? boost::json::parse(r.body).as_object() : Json{};
  }
  TestResponse settings(bool lan) {
    return act({{"Action", "settings"},
                {"Limit", 3},
                {"Connections", 8},
                {"Adaptive", true},
                {"RateLimit", 0},
                {"From", 0},
                {"Until", 0},
                {"Boost", true},
                {"Schedule", false},
                {"SignIn", ""},
                {"Dir", ""},
                {"LAN", lan}});
  }

  // A request of the phone to the engine's network address.
  TestResponse phone(HttpCall c) {
    c.address = NetNamespaces::engineAddress;
    TestResponse r;
    net.onPhoneSide([&] { r = call(port, c, 10); });
    return r;
  }
  TestResponse phonePost(const std::string& path, const std::string& body, HeaderList headers = {}) {
    return phone({.path = path, .headers = std::move(headers), .body = body});
  }
  static Json parse(const TestResponse& r) {
    auto v = boost::json::parse(r.body);
    return v.is_object() ? v.as_object() : Json{};
  }

  // Hostile requests from the phone's side, `each` from every one of `generators` on a thread of
  // its own; the answers that came back.
  template <class Generator>
  std::vector<std::string> storm(std::vector<Generator>& generators, int each = 250) {
    int threads = static_cast<int>(generators.size());
    std::vector<std::vector<std::string>> answers(threads);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
      workers.emplace_back([&, t] {
        net.onPhoneSide([&] {
          for (int i = 0; i < each; ++i)
            answers[t].push_back(sendRaw(port, generators[t].next(), 10, NetNamespaces::engineAddress));
        });
      });
    for (auto& w : workers) w.join();
    std::vector<std::string> all;
    for (auto& a : answers) all.insert(all.end(), a.begin(), a.end());
    return all;
  }

  NetNamespaces net;
  TempDir dir;
  int port = 17839;
  std::unique_ptr<ChildProcess> engine;
  std::string key;
};

// Requests a phone could send, broken in their bodies, headers, tokens and identifiers.
class PhoneRequests : Fuzz {
 public:
  PhoneRequests(unsigned seed, std::string host, std::vector<std::string> secrets)
      : Fuzz(seed), host_(std::move(host)), secrets_(std::move(secrets)) {}

  std::string next() {
    if (chance(5)) return bytes(number(2000));
    std::string body = chance(20) ? damaged(pick(bodies_)) : pick(bodies_);
    if (chance(5)) body = bytes(number(40000));
    std::string path = pick(paths_);
    if (path.ends_with("/file/")) path += chance(50) ? pick(secrets_) : bytes(number(30));
    std::string out = (chance(85) ? pick({"POST", "GET"}) : pick({"PUT", "HEAD", "DELETE", ""})) + " " +
                      path + " HTTP/1.1\r\nHost: " + (chance(90) ? host_ : bytes(10)) + "\r\n";
    for (const char* name : {"X-Marvolin-Key", "X-Marvolin-Device", "X-Marvolin-App", "Fly-Client-IP"})
      if (chance(30))
        out += std::string(name) + ": " + (chance(50) ? pick(secrets_) : bytes(number(64))) + "\r\n";
    if (chance(10)) out += "Origin: " + pick({"null", "http://evil", "chrome-extension://x"}) + "\r\n";
    if (chance(5)) out += "X-Long: " + std::string(20000, 'a') + "\r\n";
    if (chance(5)) out += "Transfer-Encoding: chunked\r\n";
    if (!chance(10)) out += "Content-Length: " + std::to_string(body.size() + (chance(5) ? 50 : 0)) + "\r\n";
    out += "\r\n" + body;
    if (chance(5)) out.resize(out.size() / 2);
    return out;
  }

 private:
  std::string host_;
  std::vector<std::string> secrets_;
  const std::vector<std::string> paths_ = {
      "/api/pair",  "/api/hello",  "/api/register",    "/api/state", "/api/do", "/api/file/",  "/api/save",
      "/api/setup", "/api/import", "/api/import-done", "/",          "/app.js", "/api/pair?x", "/api/%00"};
  const std::vector<std::string> bodies_ = {
      "{}",
      R"({"Code":"123456"})",
      R"({"Code":"  000000 "})",
      R"({"Code":"1234567"})",
      R"({"Mode":"Pixel"})",
      R"({"Mode":"download"})",
      R"({"Mode":")" + std::string(300, 'x') + R"("})",
      R"({"ID":"0123456789abcdef01234567"})",
      R"({"ID":""})",
      R"({"Action":"paircode"})",
      R"({"Action":"pairallow"})",
      R"({"Action":"add","URL":"http://127.0.0.1:1/x.bin"})",
      R"({"Action":"add","URL":"magnet:?xt=urn:btih:1"})",
      R"({"Action":"add","URL":"https://youtu.be/x","Mode":"video","Quality":"1080","Cookies":"a=b"})",
      R"({"Action":"pause","ID":"all"})",
      R"({"Action":"remove","ID":"0123456789abcdef01234567"})",
      R"({"Action":"settings","LAN":false,"Limit":1,"Connections":1})",
      R"({"Action":"quit"})",
      R"({"Code":123456})",
      "[",
      "null",
      "\xff\xfe"};
};

TEST_F(PhoneNetwork, APhonePairsWithTheCodeShownOnTheComputer) {
  start({"-lan"});
  TestResponse hello = phonePost("/api/hello", "");
  ASSERT_EQ(hello.status, 200) << "the network listener answers on the engine's own address";
  EXPECT_EQ(parse(hello).at("Marvolin"), true);
  EXPECT_TRUE(parse(hello).at("Name").is_string());

  TestResponse shown = act({{"Action", "paircode"}});
  ASSERT_EQ(shown.status, 200) << shown.body;
  Json code = parse(shown);
  EXPECT_EQ(code.at("Addresses"), boost::json::array({NetNamespaces::engineAddress}));
  std::string digits(code.at("Code").as_string());
  EXPECT_EQ(digits.size(), 6u);

  TestResponse unkeyed = phonePost("/api/state", "");
  EXPECT_EQ(unkeyed.status, 401);
  TestResponse paired = phonePost("/api/pair", R"({"Code":")" + digits + R"("})");
  ASSERT_EQ(paired.status, 200) << paired.body;
  EXPECT_EQ(parse(paired).at("Key"), key.c_str());
  EXPECT_EQ(phonePost("/api/pair", R"({"Code":")" + digits + R"("})").status, 403) << "a code serves once";

  HeaderList keyed = {{"X-Marvolin-Key", key}};
  TestResponse phoneState = phonePost("/api/state", "", keyed);
  ASSERT_EQ(phoneState.status, 200);
  EXPECT_EQ(parse(phoneState).at("open"), true);
  EXPECT_EQ(parse(phoneState).at("lan"), false) << "-lan does not change the setting";
  TestResponse phoneCode = phonePost("/api/do", R"({"Action":"paircode"})", keyed);
  EXPECT_EQ(phoneCode.status, 403);
  EXPECT_EQ(phoneCode.body, "Open the dashboard on the computer running Marvolin.\n");
  TestResponse page = phone({.method = "GET", .path = "/"});
  EXPECT_EQ(page.status, 404);
  EXPECT_EQ(page.body, "Marvolin engine. Connect with the Marvolin phone app.\n");
  TestResponse byLoopbackName =
      phone({.path = "/api/state", .headers = keyed, .host = "127.0.0.1:" + std::to_string(port)});
  EXPECT_EQ(byLoopbackName.status, 200) << "still a network request, with the key";
  EXPECT_EQ(phone({.method = "GET", .path = "/", .host = "127.0.0.1:" + std::to_string(port)}).status, 404);
}

TEST_F(PhoneNetwork, APhoneAsksAndTheUserAllowsIt) {
  start({"-lan"});
  TestResponse asked = phonePost("/api/pair", R"({"Mode":"Pixel 8"})");
  ASSERT_EQ(asked.status, 202) << asked.body;
  std::string token(parse(asked).at("Token").as_string());
  Json shown = state().at("pairRequest").as_object();
  EXPECT_EQ(shown.at("IP"), NetNamespaces::phoneAddress);
  EXPECT_EQ(shown.at("Name"), "Pixel 8");
  std::string poll = R"({"ID":")" + token + R"("})";
  EXPECT_EQ(phonePost("/api/pair", poll).status, 202);
  EXPECT_EQ(
      phonePost("/api/do", R"({"Action":"pairallow"})", {{"X-Marvolin-Key", std::string(48, '0')}}).status,
      401);
  EXPECT_EQ(act({{"Action", "pairallow"}}).status, 409) << "an allow names the request it answers";
  EXPECT_EQ(act({{"Action", "pairallow"}, {"ID", shown.at("ID")}}).status, 204);
  EXPECT_TRUE(state().at("pairRequest").is_null());
  TestResponse allowed = phonePost("/api/pair", poll);
  ASSERT_EQ(allowed.status, 200);
  EXPECT_EQ(parse(allowed).at("Key"), key.c_str());
}

TEST_F(PhoneNetwork, PhoneAccessFollowsTheSetting) {
  start({});
  EXPECT_EQ(phonePost("/api/hello", "").status, 0) << "nothing listens on the network";
  EXPECT_EQ(state().at("open"), false);
  EXPECT_EQ(settings(true).status, 204);
  EXPECT_EQ(settings(true).status, 204) << "on twice does nothing the second time";
  EXPECT_EQ(state().at("lan"), true);
  EXPECT_EQ(state().at("open"), true);
  EXPECT_EQ(phonePost("/api/hello", "").status, 200);
  EXPECT_EQ(phonePost("/api/pair", R"({"Mode":"Pixel"})").status, 202);
  EXPECT_EQ(act({{"Action", "paircode"}}).status, 200);

  EXPECT_EQ(settings(false).status, 204);
  Json off = state();
  EXPECT_EQ(off.at("open"), false);
  EXPECT_TRUE(off.at("pairRequest").is_null()) << "switching off drops the request";
  int answered = 200;
  for (int i = 0; i < 50 && answered != 0; ++i) {
    answered = phonePost("/api/hello", "").status;
    if (answered != 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_EQ(answered, 0) << "the listener closes";

  // Another program takes the port on the network address: the switch fails and "LAN" stays off.
  int blocker = -1;
  net.onEngineSide([&] {
    blocker = ::socket(AF_INET, SOCK_STREAM, 0);
    int reuse = 1;  // past the closed connections that still wait out their time on this port
    ::setsockopt(blocker, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    ::inet_pton(AF_INET, NetNamespaces::engineAddress, &a.sin_addr);
    ASSERT_EQ(::bind(blocker, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ::listen(blocker, 1);
  });
  TestResponse refused = settings(true);
  EXPECT_EQ(refused.status, 400);
  EXPECT_EQ(refused.body, portTaken);
  EXPECT_EQ(state().at("lan"), false);
  EXPECT_EQ(state().at("open"), false);
  ::close(blocker);

  EXPECT_EQ(settings(true).status, 204);
  stop();
  start({});
  EXPECT_EQ(state().at("open"), true) << "the saved setting switches it on at start";
  EXPECT_EQ(phonePost("/api/hello", "").status, 200);
}

TEST_F(PhoneNetwork, HostileRequestsFromTheNetworkNeverGetTheKey) {
  start({"-lan"});
  ASSERT_EQ(act({{"Action", "paircode"}}).status, 200);  // a code on show for the storm to guess at
  std::string host = std::string(NetNamespaces::engineAddress) + ":" + std::to_string(port);
  std::vector<PhoneRequests> generators;
  for (unsigned t = 0; t < 4; ++t)
    generators.emplace_back(1000 + t, host,
                            std::vector<std::string>{std::string(48, 'a'), "0123456789abcdef01234567", ""});
  auto answers = storm(generators);
  int some = 0;
  for (const std::string& a : answers) {
    some += !a.empty();
    EXPECT_EQ(a.find(key), std::string::npos) << a;
  }
  EXPECT_GT(some, 500);
  EXPECT_EQ(phonePost("/api/hello", "").status, 200) << "the engine still answers";
  EXPECT_EQ(state().at("open"), true);
}

class PhoneService : public PhoneNetwork {
 protected:
  void SetUp() override {
    PhoneNetwork::SetUp();
    if (IsSkipped()) return;
    net.onEngineSide([&] { origin = std::make_unique<Origin>(); });
  }
  void TearDown() override { origin.reset(); }

  std::string registerDevice(HeaderList headers = {{"X-Marvolin-App", "maker-key"}}) {
    TestResponse r = phonePost("/api/register", "", std::move(headers));
    EXPECT_EQ(r.status, 200) << r.body;
    return r.status == 200 ? std::string(parse(r).at("Token").as_string()) : "";
  }
  TestResponse device(const std::string& token, const std::string& path, const std::string& body = "") {
    return phonePost(path, body, {{"X-Marvolin-Device", token}});
  }
  boost::json::array jobs(const std::string& token) {
    TestResponse r = device(token, "/api/state");
    EXPECT_EQ(r.status, 200) << r.body;
    return r.status == 200 ? parse(r).at("jobs").as_array() : boost::json::array{};
  }

  std::unique_ptr<Origin> origin;
};

TEST_F(PhoneService, PhonesSeeAndFetchOnlyTheirOwnFiles) {
  const std::string body(200 * 1024, 'p');
  origin->serve("/files/photo.bin", {.body = body});
  start({"-service"}, {{"MARVOLIN_APP_KEY", "maker-key"}});
  EXPECT_EQ(phonePost("/api/hello", "").body, "{\"Marvolin\":true,\"Service\":true}\n");
  EXPECT_EQ(phonePost("/api/register", "").status, 401) << "the app key is required";
  std::string mine = registerDevice();
  std::string theirs = registerDevice();
  ASSERT_EQ(mine.size(), 48u);

  TestResponse added =
      device(mine, "/api/do", R"({"Action":"add","URL":")" + origin->url("/files/photo.bin") + R"("})");
  ASSERT_EQ(added.status, 200) << added.body;
  std::string id(parse(added).at("ID").as_string());
  bool finished = false;
  for (int i = 0; i < 300 && !finished; ++i) {
    auto list = jobs(mine);
    finished = list.size() == 1 && list[0].at("Status") == "finished";
    if (!finished) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_TRUE(finished);
  Json shown = jobs(mine)[0].as_object();
  EXPECT_EQ(shown.at("URL"), "");
  EXPECT_EQ(shown.at("Owner"), "");
  EXPECT_EQ(shown.at("Quality"), "mobile");
  EXPECT_TRUE(jobs(theirs).empty());

  TestResponse file =
      phone({.method = "GET", .path = "/api/file/" + id, .headers = {{"X-Marvolin-Device", mine}}});
  EXPECT_EQ(file.status, 200);
  EXPECT_EQ(file.body, body);
  TestResponse foreign =
      phone({.method = "GET", .path = "/api/file/" + id, .headers = {{"X-Marvolin-Device", theirs}}});
  EXPECT_EQ(foreign.status, 404);
  EXPECT_EQ(device(theirs, "/api/do", R"({"Action":"remove","ID":")" + id + R"("})").body,
            "Transfer no longer in queue.\n");
  EXPECT_EQ(phonePost("/api/state", "", {{"X-Marvolin-Key", key}}).status, 401)
      << "the dashboard key opens nothing from the network";
  EXPECT_EQ(state().at("jobs").as_array().size(), 1u) << "the operator sees every job on loopback";

  std::string placed = dir / "downloads/photo.bin";
  EXPECT_TRUE(isRegularFile(placed));
  EXPECT_EQ(device(mine, "/api/do", R"({"Action":"remove","ID":")" + id + R"("})").status, 204);
  EXPECT_FALSE(exists(placed)) << "a phone's removal deletes the file";
}

TEST_F(PhoneService, BehindTheProxyRegistrationsCountByTheClient) {
  start({"-service"});
  // The phone's side is a private network, as a hosting proxy's would be.
  for (int i = 0; i < 10; ++i) registerDevice({{"Fly-Client-IP", "198.51.100.7"}});
  TestResponse eleventh = phonePost("/api/register", "", {{"Fly-Client-IP", "198.51.100.7"}});
  EXPECT_EQ(eleventh.status, 429);
  EXPECT_EQ(eleventh.body, "Too many new devices from this network. Try again later.\n");
  registerDevice({{"Fly-Client-IP", "198.51.100.8"}});
  registerDevice({});
}

TEST_F(PhoneService, HostileRequestsNeverCrashTheService) {
  origin->serve("/files/a.bin", {.body = std::string(1000, 'a')});
  start({"-service"});
  std::string token = registerDevice({});
  ASSERT_EQ(
      device(token, "/api/do", R"({"Action":"add","URL":")" + origin->url("/files/a.bin") + R"("})").status,
      200);
  std::string host = std::string(NetNamespaces::engineAddress) + ":" + std::to_string(port);
  std::string id(jobs(token)[0].at("ID").as_string());
  std::vector<PhoneRequests> generators;
  for (unsigned t = 0; t < 4; ++t)
    generators.emplace_back(2000 + t, host, std::vector<std::string>{token, key, id, ""});
  auto answers = storm(generators);
  int some = 0;
  for (const std::string& a : answers) {
    some += !a.empty();
    EXPECT_EQ(a.find(key), std::string::npos);
  }
  EXPECT_GT(some, 500);
  EXPECT_EQ(phonePost("/api/hello", "").status, 200) << "the service still answers";
  EXPECT_EQ(jobs(token).size() >= 1, true);
  // What a restart reads stays whole: state.json where a save wrote one, and the journal after it.
  auto saved = readFile(dir / "downloads/.vorn/state.json");
  JournalContent journal = readJournalBytes(readFile(dir / "downloads/.vorn/journal").value_or(""));
  ASSERT_TRUE(saved || !journal.entries.empty());
  if (saved) EXPECT_NO_THROW(boost::json::parse(*saved)) << "state.json stays a valid document";
  EXPECT_FALSE(journal.damaged);
  for (const std::string& entry : journal.entries) EXPECT_NO_THROW(boost::json::parse(entry));
}

}  // namespace
}  // namespace marvolin::test
