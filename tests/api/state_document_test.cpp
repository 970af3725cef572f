/*
 * Checks the JSON text that describes an engine to its dashboard. The tests change the engine's
 * fields directly, build the document anew and compare it, so no request and no handler is
 * involved. Values are read from the parsed document, while the order of keys and the escaping are
 * checked in the raw text. Some expectations depend on the machine, such as the package manager,
 * the installed media tool and whether libcurl has HTTP/3; the network interfaces are replaced so
 * that the addresses do not.
 */
#include "api/state_document.h"

#include <gtest/gtest.h>

#include <boost/json.hpp>
#include <chrono>
#include <thread>

#include "base/json_reader.h"
#include "engine/store.h"
#include "platform/packages.h"
#include "platform/process.h"
#include "platform/programs.h"
#include "tests/support/test_engine.h"
#include "transfer/http3/quic_pool.h"

namespace marvolin {
namespace {

class StateDocumentTest : public ::testing::Test {
 protected:
  StateDocumentTest() {
    e->addr = "127.0.0.1:17839";
    // A machine with loopback alone, whatever addresses this one has.
    e->pairing.interfaces = [] { return std::vector<std::string>{"127.0.0.1", "::1"}; };
  }
  // Builds the text again at each call, so a change to the engine shows in the next document. The
  // object is returned as a copy, since the parsed value ends with the call.
  boost::json::object document() {
    auto doc = parseJson(stateDocument(*e));
    EXPECT_TRUE(doc && doc->is_object());
    return doc->as_object();
  }

  test::TempDir dir;
  std::unique_ptr<Engine> e = test::openTestEngine(dir);
};

// The keys of the first JSON object at `depth` in `text`, in the order the text gives them.
std::vector<std::string> keysInOrder(const std::string& text, std::size_t depth = 1) {
  std::vector<std::string> keys;
  std::size_t level = 0;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (inString) {
      if (c == '\\') ++i;
      if (c == '"') inString = false;
      continue;
    }
    if (c == '"') {
      auto end = text.find('"', i + 1);
      // A string at the right level is a key only if a colon follows it directly; otherwise it is
      // a value. This relies on text written without blanks before the colon.
      if (level == depth && text[end + 1] == ':') keys.push_back(text.substr(i + 1, end - i - 1));
      i = end;
    } else if (c == '{' || c == '[') {
      ++level;
    } else if (c == '}' || c == ']') {
      // Stops where the object closes. Callers pass the rest of a longer text, whose further
      // closing brackets would take the unsigned level below zero.
      if (--level < depth && !keys.empty()) break;
    }
  }
  return keys;
}

TEST_F(StateDocumentTest, AFreshEngineGivesEveryKeyInSortedOrder) {
  std::string text = stateDocument(*e);
  const std::vector<std::string> want = {
      "adaptive", "addresses", "autoResume",     "boost", "connections", "dir",      "from",   "history",
      "home",     "http3",     "http3Available", "jobs",  "lan",         "limit",    "open",   "pairRequest",
      "paired",   "peak",      "platform",       "port",  "rateLimit",   "received", "remote", "schedule",
      "setup",    "signIn",    "skipVerify",     "tools", "until",       "waiting",  "warning"};
  // Sorted by bytes, so capitals come before small letters: "pairRequest" stands before "paired".
  EXPECT_EQ(keysInOrder(text), want);
  auto doc = document();
  EXPECT_EQ(doc.at("jobs"), boost::json::array());
  // The history has its full length from the start, before anything was transferred.
  EXPECT_EQ(doc.at("history").as_array().size(), 60u);
  EXPECT_EQ(doc.at("peak"), 0);
  EXPECT_EQ(doc.at("limit"), 3);
  EXPECT_EQ(doc.at("connections"), 64);
  EXPECT_EQ(doc.at("adaptive"), true);
  EXPECT_EQ(doc.at("boost"), true);
  EXPECT_EQ(doc.at("waiting"), false);
  EXPECT_EQ(doc.at("port"), "17839");
#ifdef _WIN32
  EXPECT_EQ(doc.at("platform"), "windows");
#else
  EXPECT_EQ(doc.at("platform"), "linux");
#endif
  EXPECT_EQ(doc.at("dir"), e->dir.c_str());
  EXPECT_EQ(doc.at("home"), e->dir.c_str());
  EXPECT_TRUE(doc.at("pairRequest").is_null());
  // Null and not an empty list, as the fixture's interfaces are loopback alone.
  EXPECT_TRUE(doc.at("addresses").is_null());
  EXPECT_EQ(doc.at("warning"), "");
  // The 8 skips the characters of "setup": with its quotes and colon, so the text starts at the
  // inner object. Its keys keep an order of their own and are not sorted.
  EXPECT_EQ(keysInOrder(text.substr(text.find("\"setup\":") + 8), 1),
            (std::vector<std::string>{"manager", "running", "current", "error"}));
#ifdef _WIN32
  EXPECT_EQ(doc.at("setup").at("manager"), findPackageManager().name.c_str())
      << "WinGet only where LOCALAPPDATA holds it";
#else
  EXPECT_EQ(doc.at("setup").at("manager"), "APT") << "apt-get is installed on the test machine";
#endif
  std::vector<std::string> tools;
  // The parsed object keeps its keys in the order of the text, so this checks their order too.
  for (const auto& kv : doc.at("tools").as_object()) tools.emplace_back(kv.key());
  EXPECT_EQ(tools, (std::vector<std::string>{"aria2", "deno", "ffmpeg", "ffprobe", "runtime", "yt-dlp",
                                             "yt-dlpVersion"}));
}

TEST_F(StateDocumentTest, ToolsSayWhichReleaseOfTheMediaToolIsInstalled) {
  auto shown = [&] { return std::string(document().at("tools").at("yt-dlpVersion").as_string()); };
  if (findProgram("yt-dlp").empty()) {
    EXPECT_EQ(shown(), "");
    return;
  }
  // The expected value is the first line the program itself prints, so the test holds for
  // whichever release is installed.
  std::string version;
  auto ran = runProcess(Context(), ProcessLaunch{"yt-dlp", {"--version"}}, [&](std::string_view line) {
    if (version.empty()) version = line;
  });
  ASSERT_TRUE(ran && ran->success() && !version.empty());
  // Asked in the background once, never while the document is built: it shows up on a later look.
  std::string seen;
  for (auto until = Clock::now() + std::chrono::seconds(60); Clock::now() < until; ) {
    // Keeps the last value seen, so a failure after the 60 seconds shows what the document said
    // instead.
    if ((seen = shown()) == version) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(seen, version);
}

TEST_F(StateDocumentTest, TheAddressesAreThePrivateIPv4OnesOfTheInterfacesInTheirOrder) {
  e->pairing.interfaces = [] {
    return std::vector<std::string>{"127.0.0.1", "192.168.1.20", "::1",      "169.254.3.4",
                                    "10.9.9.9",  "fe80::1",      "8.8.8.8", "172.16.0.5"};
  };
  EXPECT_EQ(document().at("addresses"), boost::json::array({"192.168.1.20", "10.9.9.9", "172.16.0.5"}));
}

TEST_F(StateDocumentTest, SettingsAndThroughputAreShown) {
  State& s = e->state;
  s.Folder = "/chosen";
  s.RateLimit = 20000;
  s.Schedule = true;
  // From 0 until 1 is open around midnight alone. The clock set below is outside it, so "waiting"
  // must be true.
  s.From = 0;
  s.Until = 1;
  s.SignIn = "edge";
  e->now = [] { return WallClock::from_time_t(12 * 3600 + 30 * 60); };  // never 00:00 local time
  e->throughput.history.back() = 77;
  e->throughput.peak = 99;
  e->throughput.received = 1234;
  e->storageError = "disk full";
  e->remote = true;
  auto doc = document();
  // A chosen folder takes the place of the engine's own, which a fresh engine shows.
  EXPECT_EQ(doc.at("dir"), "/chosen");
  EXPECT_EQ(doc.at("rateLimit"), 20000);
  EXPECT_EQ(doc.at("waiting"), true);
  EXPECT_EQ(doc.at("signIn"), "edge");
  EXPECT_EQ(doc.at("history").as_array().back(), 77);
  EXPECT_EQ(doc.at("peak"), 99);
  EXPECT_EQ(doc.at("received"), 1234);
  EXPECT_EQ(doc.at("warning"), "disk full");
  EXPECT_EQ(doc.at("remote"), true);
}

// The setting and the ability are separate keys: "http3" stays true in each case, while
// "http3Available" follows the pool.
TEST_F(StateDocumentTest, HTTP3IsShownAsAvailableOnlyWhereRequestsCanUseIt) {
  e->state.HTTP3 = true;
  struct Case {
    const char* name;
    std::shared_ptr<QuicPool> pool;
    bool available;
  };
  // The first case holds a share of the engine's own pool, so that pool lives on while the others
  // take its place. What it expects depends on the libcurl in use.
  const Case cases[] = {
      {"the engine's own pool", e->quic, http3Available()},
      {"a libcurl without HTTP/3: a pool with no clients",
       std::make_shared<QuicPool>(std::vector<std::shared_ptr<HttpClient>>{}, true), false},
      {"no pool", nullptr, false},
  };
  for (const auto& c : cases) {
    e->quic = c.pool;
    auto doc = document();
    EXPECT_EQ(doc.at("http3"), true) << c.name << ": the setting is shown as it is";
    EXPECT_EQ(doc.at("http3Available"), c.available) << c.name;
  }
}

TEST_F(StateDocumentTest, JobsAreShownWithoutTheirLinks) {
  auto j = std::make_shared<Job>();
  j->ID = "a";
  j->URL = "http://secret.example/file?token=1";
  j->Validator = "\"etag\"";
  j->Referer = "http://secret.example/page";
  j->Name = "<b>&</b>";
  j->Mirrors = {"http://m1/", "http://m2/", "http://m3/"};
  j->Parts = {{0, 5, 10, true}};
  auto plain = std::make_shared<Job>();
  plain->ID = "b";
  e->state.Jobs = {j, plain};
  std::string text = stateDocument(*e);
  EXPECT_EQ(text.find("secret"), std::string::npos);
  // Searched in the raw text, as parsing would turn the escapes back into <, > and & and hide
  // whether they were written.
  EXPECT_NE(text.find("\"Name\":\"\\u003cb\\u003e\\u0026\\u003c/b\\u003e\""), std::string::npos);
  auto doc = document();
  const auto& jobs = doc.at("jobs").as_array();
  ASSERT_EQ(jobs.size(), 2u);
  const auto& shown = jobs[0].as_object();
  EXPECT_EQ(shown.at("URL"), "");
  EXPECT_EQ(shown.at("Validator"), "");
  EXPECT_EQ(shown.at("Referer"), "");
  // Three mirrors give three empty strings: their number is shown, their addresses are not.
  EXPECT_EQ(shown.at("Mirrors"), (boost::json::array{"", "", ""}));
  EXPECT_EQ(shown.at("Parts").as_array().size(), 1u);
  // A job without mirrors has an empty list, but one without parts has null; the two are not
  // written alike.
  EXPECT_EQ(jobs[1].at("Mirrors"), boost::json::array());
  EXPECT_TRUE(jobs[1].at("Parts").is_null());
  EXPECT_EQ(j->URL, "http://secret.example/file?token=1") << "the stored job is not changed";

  // The job keeps the persisted field order.
  std::string first = text.substr(text.find("\"jobs\":[") + 8);
  // The text begins just behind the bracket of the list, so the first job's own keys are at level
  // 1.
  auto fields = keysInOrder(first, 1);
  // Cuts off whatever follows the 33rd key. With fewer keys it would pad with empty strings, and
  // the check for "Parts" at the end would fail.
  fields.resize(33);
  EXPECT_EQ(fields.front(), "ID");
  EXPECT_EQ(fields[1], "URL");
  EXPECT_EQ(fields.back(), "Parts");
}

}  // namespace
}  // namespace marvolin
