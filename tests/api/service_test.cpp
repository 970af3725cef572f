// The phone service as phones reach it in service mode: registered through the network marker,
// on the engine's own clock so that the hour of registrations and the 12 hours of a finished
// job pass at once. The scheduler starts nothing, so added jobs stay queued.
#include "api/service.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "api/handler.h"
#include "api/network_marker.h"
#include "base/json_reader.h"
#include "engine/scheduler.h"
#include "platform/file.h"
#include "tests/api/response_headers.h"
#include "tests/support/test_engine.h"

namespace marvolin {
namespace {

// The answers are compared whole, so the newline at the end is part of what is expected.
const char* const unregistered = "This device is not registered with the server.\n";

// Requests are built by hand and given straight to the handler, with no socket in between, so a
// test picks the peer address freely. The members depend on each other in the order they are
// declared: destruction runs backwards, so the handler goes before the engine it was built on, and
// the engine before its folder.
class ServiceTest : public ::testing::Test {
 protected:
  ServiceTest() {
    e->addr = "127.0.0.1:17839";
    e->service = true;
    e->remote = true;
    e->state.Limit = 0;
    // Reads the member at each call, so a change made by advance() holds from the next request on.
    // It captures the fixture, which therefore has to outlive the engine.
    e->now = [this] { return clock; };
    // The test that drives the engine through tick() relies on this hook; the one about unseen
    // phones calls sweep() itself.
    e->sweep = sweep;
    h = markNetwork(handler(*e));
  }

  // The default peer is a public address, so a request counts as one from a phone unless the test
  // names another peer. Path and target get the same text; a query would not be split off.
  HttpResponse send(std::string method, std::string path, std::string body, HeaderList headers,
                    std::string peer = "203.0.113.5") {
    HttpRequest r;
    r.method = std::move(method);
    r.target = r.path = std::move(path);
    r.body = std::move(body);
    r.headers = std::move(headers);
    r.headers.emplace_back("Host", e->addr);
    r.remoteAddr = std::move(peer);
    HttpResponse res;
    h->serve(r, res);
    return res;
  }
  // The device header is sent even when the token is empty, which must be answered like an unknown
  // token.
  HttpResponse post(const std::string& path, const std::string& body, const std::string& token) {
    return send("POST", path, body, {{"X-Marvolin-Device", token}});
  }
  // A new device's token, or "" with a test failure.
  std::string registerDevice(HeaderList headers = {}, const std::string& peer = "203.0.113.5") {
    HttpResponse res = send("POST", "/api/register", "", std::move(headers), peer);
    // A check that does not stop the test, since ASSERT cannot be used in a function that returns
    // a value. Loops that drop the token still test through this line that the registration was
    // accepted.
    EXPECT_EQ(res.status, 200) << res.body;
    auto doc = parseJson(res.body);
    return res.status == 200 && doc ? std::string(doc->at("Token").as_string()) : "";
  }
  // "add" of `url` for the device; the answer.
  HttpResponse add(const std::string& token, const std::string& url, const std::string& extra = "") {
    // `extra` is pasted behind the closing quote of the link, so it has to begin with a comma:
    // `,"Mode":"video"` gives {"Action":"add","URL":"...","Mode":"video"}. Nothing is escaped, so
    // neither argument may hold a stray quote.
    return post("/api/do", R"({"Action":"add","URL":")" + url + "\"" + extra + "}", token);
  }
  // Added jobs go to the front of the list, so the front one is the job just made. The pointer is
  // shared with the engine: what a test changes through it, the next request sees.
  JobPtr jobOf(const std::string& token, const std::string& url) {
    HttpResponse res = add(token, url);
    EXPECT_EQ(res.status, 200) << res.body;
    return e->state.Jobs.empty() ? nullptr : e->state.Jobs.front();
  }
  // Turns `job` into a finished one whose file of `content` lies in the download folder.
  void finish(const JobPtr& job, const std::string& content) {
    // No transfer runs here, so the fields a finished one would leave are set by hand. Ended takes
    // the test's clock, which makes the 12 hours of the sweep count from this call.
    job->Status = status::finished;
    job->Size = static_cast<std::int64_t>(content.size());
    job->Ended = unixMillis(clock);
    EXPECT_TRUE(writeFile(e->placedPath(*job), content, 0600));
  }
  // Returns a copy, as the parsed document ends with the call. as_array() throws on null, so a
  // device without jobs must be given an empty array.
  boost::json::array jobs(const std::string& token) {
    HttpResponse res = post("/api/state", "", token);
    EXPECT_EQ(res.status, 200) << res.body;
    auto doc = parseJson(res.body);
    return doc ? doc->at("jobs").as_array() : boost::json::array{};
  }
  void advance(std::chrono::seconds s) { clock += s; }

  // Starts at the real time and then moves only through advance(): requests without an advance
  // between them happen at the same instant, and the limits can be tested to the second.
  WallClock::time_point clock = WallClock::now();
  test::TempDir dir;
  std::unique_ptr<Engine> e = test::openTestEngine(dir);
  std::unique_ptr<HttpHandler> h;
};

// The table fixes the order of the gates. The method comes first: GET on "/" without a token is
// 405, not 401. The token comes next: an unknown path with an unknown token is 401, so an
// unregistered device does not learn which routes exist. Only then does a missing route give 404.
TEST_F(ServiceTest, HelloAndTheGatesOfEveryRoute) {
  HttpResponse hello = send("POST", "/api/hello", "", {});
  EXPECT_EQ(hello.body, "{\"Marvolin\":true,\"Service\":true}\n");
  EXPECT_EQ(test::header(hello, "Content-Type"), "application/json");
  test::expectSecurityHeaders(hello);
  std::string token = registerDevice();
  struct Case {
    std::string method, path, token;
    int status;
    std::string body;
  };
  // As long as a real token but never handed out, so it is refused for being unknown and not for
  // its length.
  const std::string never = std::string(48, 'a');
  const Case cases[] = {
      {"GET", "/api/state", token, 405, "POST required\n"},
      {"PUT", "/api/do", token, 405, "POST required\n"},
      {"GET", "/", "", 405, "POST required\n"},
      {"POST", "/api/state", "", 401, unregistered},
      {"POST", "/api/state", never, 401, unregistered},
      {"POST", "/api/do", never, 401, unregistered},
      {"GET", "/api/file/0123456789abcdef01234567", never, 401, unregistered},
      {"POST", "/api/nothing", never, 401, unregistered},
      {"POST", "/api/nothing", token, 404, "Not found.\n"},
      {"POST", "/api/pair", token, 404, "Not found.\n"},
      {"POST", "/", token, 404, "Not found.\n"},
      {"POST", "/api/file/x", token, 404, "Not found.\n"},
      {"GET", "/api/file/0123456789abcdef01234567", token, 404, "File no longer available on the server.\n"},
      {"POST", "/api/do", token, 400, "Invalid request.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method + " " + c.path);
    // The body is empty in each case, which is why "/api/do" with a good token ends in 400: it
    // passes the gates and fails as a command.
    HttpResponse res = send(c.method, c.path, "", {{"X-Marvolin-Device", c.token}});
    EXPECT_EQ(res.status, c.status);
    EXPECT_EQ(res.body, c.body);
    EXPECT_EQ(test::header(res, "Content-Type"), "text/plain; charset=utf-8");
    test::expectSecurityHeaders(res);
  }
}

// The wrong keys are none at all, one that differs in the case of its last letter, and one that is
// a character short, so neither a prefix nor a comparison without case may pass.
TEST_F(ServiceTest, TheTokenIsGivenOnceAndOnlyItsHashIsStored) {
  e->devices.appKey = "app-key-of-the-maker";
  const char* const notAllowed = "This app is not allowed to use this server.\n";
  for (const HeaderList& wrong : {HeaderList{}, HeaderList{{"X-Marvolin-App", "app-key-of-the-makeR"}},
                                  HeaderList{{"X-Marvolin-App", "app-key-of-the-make"}}}) {
    HttpResponse res = send("POST", "/api/register", "", wrong);
    EXPECT_EQ(res.status, 401);
    EXPECT_EQ(res.body, notAllowed);
  }
  // The refused attempts must leave no record behind, or the count of one below would be wrong.
  EXPECT_TRUE(e->state.Devices.empty());
  std::string token = registerDevice({{"X-Marvolin-App", "app-key-of-the-maker"}});
  ASSERT_EQ(token.size(), 48u);
  ASSERT_EQ(e->state.Devices.size(), 1u);
  // The record is filed under the 64 characters of deviceID(), not under the 48 of the token; the
  // saved text is then searched for both.
  EXPECT_EQ(e->state.Devices.begin()->first, deviceID(token));
  EXPECT_EQ(deviceID(token).size(), 64u);
  const std::string saved = test::savedText(*e);
  EXPECT_NE(saved.find(deviceID(token)), std::string::npos) << "saved before it is answered";
  EXPECT_EQ(saved.find(token), std::string::npos);
  EXPECT_EQ(post("/api/state", "", token).status, 200);

  // The handler was built on the engine and has to go first. It is not built again, so send()
  // cannot be used after this line.
  h.reset();
  e = nullptr;  // as a crash would leave it: nothing more is saved
  // The old engine was released on the line before because a direct assignment would open the new
  // one while the old one still lived on the same folder.
  e = test::openTestEngine(dir);
  ASSERT_TRUE(e);
  EXPECT_TRUE(e->state.Devices.contains(deviceID(token))) << "a restart knows the device";
}

// The hour slides with each registration. One is made at second 0 and nine at second 10, which
// fills the ten. At 3599 the first still counts; at 3600 it drops out and frees one place, which
// the next registration takes, so the one after it is refused again.
TEST_F(ServiceTest, TenRegistrationsPerAddressAndHour) {
  registerDevice();
  advance(std::chrono::seconds(10));
  for (int i = 0; i < 9; ++i) registerDevice();
  HttpResponse eleventh = send("POST", "/api/register", "", {});
  EXPECT_EQ(eleventh.status, 429);
  EXPECT_EQ(eleventh.body, "Too many new devices from this network. Try again later.\n");
  EXPECT_EQ(e->state.Devices.size(), 10u);
  registerDevice({}, "203.0.113.6");  // another address has its own count
  advance(std::chrono::seconds(3589));
  // Refused attempts take no place: if this one and the eleventh counted, the registration a
  // second later would fail too.
  EXPECT_EQ(send("POST", "/api/register", "", {}).status, 429);
  advance(std::chrono::seconds(1));  // the first is an hour old
  registerDevice();
  EXPECT_EQ(send("POST", "/api/register", "", {}).status, 429) << "the other nine are still young";
}

TEST_F(ServiceTest, BehindTheProxyRegistrationsCountByTheClientAddress) {
  // The proxy reaches the engine from the loopback interface or its own private network.
  for (const char* proxy : {"127.0.0.1", "10.0.0.2"})
    for (int i = 0; i < 5; ++i) registerDevice({{"Fly-Client-IP", "198.51.100.1"}}, proxy);
  // Five registrations came through each proxy address, ten in all for one client, so the count
  // follows the client across both proxies.
  EXPECT_EQ(send("POST", "/api/register", "", {{"Fly-Client-IP", "198.51.100.1"}}, "10.0.0.2").status, 429);
  // The same proxy with another client passes, which shows that the proxy's own address is not
  // what is counted.
  registerDevice({{"Fly-Client-IP", "198.51.100.2"}}, "10.0.0.2");
  // A client that reaches the service directly cannot choose what it counts as.
  for (int i = 0; i < 10; ++i)
    registerDevice({{"Fly-Client-IP", "192.0.2." + std::to_string(i)}}, "203.0.113.77");
  // Ten different claimed addresses have filled the count of the one real peer, so the header has
  // no effect when it comes from a public address.
  EXPECT_EQ(send("POST", "/api/register", "", {{"Fly-Client-IP", "192.0.2.99"}}, "203.0.113.77").status, 429);
}

TEST_F(ServiceTest, ThreeHundredNewDevicesAnHourOnTheWholeServer) {
  // i / 10 spreads the 300 over 30 addresses with ten each, exactly what one address may do. The
  // refusal that follows, from a fresh address, can then come only from the limit of the whole
  // server.
  for (int i = 0; i < 300; ++i) registerDevice({}, "198.51." + std::to_string(i / 10) + ".1");
  HttpResponse refused = send("POST", "/api/register", "", {}, "203.0.113.200");
  EXPECT_EQ(refused.status, 429);
  EXPECT_EQ(refused.body, "Too many new devices on this server. Try again later.\n");
  EXPECT_EQ(e->state.Devices.size(), 300u);
  // The clock stood still during the loop, so all 300 reach the age of an hour together.
  advance(std::chrono::hours(1));
  registerDevice({}, "203.0.113.200");
}

// Registrations that arrive together share saves, and still each token is answered only once its
// device is on disk.
TEST_F(ServiceTest, RegistrationsAtOnceAreEachSavedBeforeTheyAreAnswered) {
  std::vector<std::thread> phones;
  std::atomic<int> onDisk{0};
  for (int i = 0; i < 16; ++i)
    phones.emplace_back([&, i] {
      // Each thread has its own address, which keeps the limit per address out of this test.
      HttpResponse res = send("POST", "/api/register", "", {}, "198.51.100." + std::to_string(i));
      auto doc = parseJson(res.body);
      // Inside a thread's function ASSERT leaves that function alone. The thread then adds nothing
      // to the count, and the comparison with 16 fails as well.
      ASSERT_TRUE(doc) << res.body;
      // Looks at the disk right after this thread's own answer and before the join; a look after
      // the join would also accept a save that came too late.
      if (test::savedText(*e).find(deviceID(std::string(doc->at("Token").as_string()))) != std::string::npos)
        ++onDisk;
    });
  for (auto& phone : phones) phone.join();
  EXPECT_EQ(onDisk.load(), 16);
  EXPECT_EQ(e->state.Devices.size(), 16u);
}

// A phone's record goes once it was not seen for 30 days and owns no job; the days count from the
// service's first sweep at the earliest, since an older stored time may predate a pause of the
// service, and a request counts as being seen.
TEST_F(ServiceTest, RecordsOfPhonesUnseenForThirtyDaysAreSwept) {
  std::string busy = registerDevice(), idle = registerDevice(), active = registerDevice();
  jobOf(busy, "https://example.com/queued.bin");
  // Has the length of a real device ID and a time 60 days back, as a record read from an old state
  // file would.
  std::string fromOldFile(64, 'a');
  e->state.Devices[fromOldFile] = unixMillis(clock - std::chrono::hours(24 * 60));
  sweep(*e);
  EXPECT_EQ(e->state.Devices.size(), 4u) << "the first sweep after start forgets nobody";
  advance(std::chrono::hours(24 * 29));
  EXPECT_EQ(post("/api/state", "", active).status, 200);
  // Now 30 days and a minute after the first sweep: the idle phone and the old record are past the
  // limit, while the active one was seen a day and a minute ago.
  advance(std::chrono::hours(24) + std::chrono::minutes(1));
  sweep(*e);
  EXPECT_EQ(e->state.Devices.size(), 2u);
  EXPECT_TRUE(e->state.Devices.contains(deviceID(busy))) << "it owns a job";
  EXPECT_TRUE(e->state.Devices.contains(deviceID(active))) << "seen a day ago";
  // A swept phone gets the same answer as one that never registered; its token is worth nothing
  // from then on.
  EXPECT_EQ(post("/api/state", "", idle).body, unregistered);
  // Read from the disk, since a record dropped only in memory would be back after a restart.
  auto saved = readFile(dir / ".vorn/state.json");
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->find(deviceID(idle)), std::string::npos);
  EXPECT_EQ(saved->find(fromOldFile), std::string::npos);
}

// Queued and paused jobs count against the three, finished and failed ones do not, and the jobs of
// another device have no part in it.
TEST_F(ServiceTest, ThreeUnfinishedDownloadsPerDevice) {
  std::string token = registerDevice();
  std::string other = registerDevice();
  jobOf(token, "https://example.com/1.bin");
  jobOf(token, "https://example.com/2.bin");
  jobOf(token, "https://example.com/3.bin")->Status = status::paused;
  jobOf(other, "https://example.com/other.bin");
  HttpResponse fourth = add(token, "https://example.com/4.bin");
  EXPECT_EQ(fourth.status, 429);
  EXPECT_EQ(fourth.body, "You already have 3 downloads in progress on the server. Wait for one to finish.\n");
  // The newest job is at the front, so the list is other, 3, 2, 1. Index 0 is skipped as it
  // belongs to the other device; job 3 becomes failed, 2 and 1 finished.
  for (int i = 0; i < 3; ++i) e->state.Jobs[1 + i]->Status = i == 0 ? status::failed : status::finished;
  HttpResponse accepted = add(token, "https://example.com/4.bin");
  EXPECT_EQ(accepted.status, 200);
  EXPECT_EQ(accepted.body, R"({"ID":")" + e->state.Jobs.front()->ID + "\"}\n");
  // The owner is stored as the device ID, so the token itself is not kept in the job either.
  EXPECT_EQ(e->state.Jobs.front()->Owner, deviceID(token));
  EXPECT_EQ(e->state.Jobs.front()->Source, source::phone);
}

// A list of links would pass the limits above as one add: a phone adds the one "URL" alone.
TEST_F(ServiceTest, APhoneAddsOneLinkAtATime) {
  std::string token = registerDevice();
  HttpResponse added = add(token, "https://example.com/1.bin",
                           R"(,"URLs":["https://example.com/2.bin","https://example.com/3.bin","https://example.com/4.bin"])");
  // The list is ignored, not refused: the request passes and adds the one link.
  EXPECT_EQ(added.status, 200);
  ASSERT_EQ(e->state.Jobs.size(), 1u);
  EXPECT_EQ(added.body, R"({"ID":")" + e->state.Jobs.front()->ID + "\"}\n");
}

TEST_F(ServiceTest, TorrentsOnlyWhenTheServerAllowsThem) {
  std::string token = registerDevice();
  // The check must see through blanks in front, upper case, an ending in the query and percent
  // escapes: %74 is "t" and %2e is ".", so "t.%74orrent" reads "t.torrent".
  const std::string refusedLinks[] = {"magnet:?xt=urn:btih:abc", "  MAGNET:?xt=urn:btih:abc",
                                      "https://example.com/a.torrent", "https://example.com/x?f=A.TORRENT",
                                      "http://example.com/t.%74orrent", "http://example.com/u.%2etorrent",
                                      "http://example.com/u.%2Etorrent", "http://example.com/x?f=a%2Etorrent"};
  for (const std::string& link : refusedLinks) {
    HttpResponse res = add(token, link);
    EXPECT_EQ(res.status, 400) << link;
    EXPECT_EQ(res.body, "This server does not download torrents.\n");
  }
  // The link is harmless here; the mode asked for is enough to be refused.
  EXPECT_EQ(add(token, "https://example.com/a.bin", R"(,"Mode":"torrent")").body,
            "This server does not download torrents.\n");
  EXPECT_TRUE(e->state.Jobs.empty());
  // The handler was built before this change, so the setting has to be read at each request.
  e->torrents = true;
  EXPECT_EQ(add(token, "https://example.com/a.torrent").status, 200);
  // No mode was sent: the ending of the link alone chose it.
  EXPECT_EQ(e->state.Jobs.front()->Mode, mode::torrent);
}

TEST_F(ServiceTest, APhoneSetsNoMirrorsChecksumOrReferrerAndGetsMobileVideo) {
  std::string token = registerDevice();
  EXPECT_EQ(add(token, "https://example.com/v", R"(,"Mode":"video","Quality":"1080")").status, 200);
  EXPECT_EQ(e->state.Jobs.front()->Quality, "mobile");
  // Accepted with 200, as the fields a phone may not set are dropped without an error.
  EXPECT_EQ(add(token, "https://example.com/a.bin",
                R"(,"Mirrors":["https://mirror.example/a.bin"],"Expect":"zz","Referer":"https://r.example/")")
                .status,
            200);
  const Job& file = *e->state.Jobs.front();
  EXPECT_TRUE(file.Mirrors.empty());
  EXPECT_EQ(file.Expect, "");
  EXPECT_EQ(file.Referer, "");
  // The quality is set for a plain file as well, though this request named neither a mode nor a
  // quality.
  EXPECT_EQ(file.Quality, "mobile");
}

// Another device's job and a job without a phone behind it give the same answer as one that is
// gone, so a phone cannot find out which IDs exist.
TEST_F(ServiceTest, ADeviceActsOnlyOnItsOwnJobs) {
  std::string mine = registerDevice();
  std::string theirs = registerDevice();
  JobPtr other = jobOf(theirs, "https://example.com/theirs.bin");
  JobPtr local = test::queueJob(*e, "0123456789abcdef01234567", status::queued);
  for (const char* action : {"pause", "resume", "remove"}) {
    SCOPED_TRACE(action);
    for (const std::string& id : {other->ID, local->ID}) {
      HttpResponse res =
          post("/api/do", std::string(R"({"Action":")") + action + R"(","ID":")" + id + "\"}", mine);
      EXPECT_EQ(res.status, 400);
      EXPECT_EQ(res.body, "Transfer no longer in queue.\n");
    }
    // An empty ID or "all" must not reach further than one job, so both get an answer of their
    // own.
    for (const char* id : {"", "all"}) {
      HttpResponse res =
          post("/api/do", std::string(R"({"Action":")") + action + R"(","ID":")" + id + "\"}", mine);
      EXPECT_EQ(res.body, "Name one transfer.\n");
    }
  }
  EXPECT_EQ(other->Status, status::queued);
  EXPECT_EQ(e->state.Jobs.size(), 2u);
  // The operator's actions are answered like the empty one, as if they did not exist.
  for (const char* action : {"settings", "quit", "folder", "paircode", "pairallow", ""}) {
    HttpResponse res = post("/api/do", std::string(R"({"Action":")") + action + "\"}", mine);
    EXPECT_EQ(res.body, "Unknown command.\n") << action;
  }
  // The same request from the owner works, so the refusals above were about the device and not
  // about the form of the command.
  EXPECT_EQ(post("/api/do", R"({"Action":"pause","ID":")" + other->ID + "\"}", theirs).status, 204);
  EXPECT_EQ(other->Status, status::paused);
}

TEST_F(ServiceTest, TheStateShowsOnlyTheDevicesJobsWithoutLinksFoldersOrOwners) {
  std::string mine = registerDevice();
  std::string theirs = registerDevice();
  jobOf(theirs, "https://example.com/theirs.bin");
  JobPtr job = jobOf(mine, "https://example.com/mine.bin");
  job->Mirrors = {"https://mirror.example/mine.bin"};
  job->Dir = "/srv/private/folder";
  job->Validator = "\"etag\"";
  test::queueJob(*e, "0123456789abcdef01234567", status::queued)->URL = "https://example.com/local.bin";
  EXPECT_TRUE(jobs(registerDevice()).empty());
  HttpResponse res = post("/api/state", "", mine);
  EXPECT_EQ(test::header(res, "Content-Type"), "application/json");
  // The search minds case: "mirror" finds the planted address but not the key "Mirrors", which
  // stays in the answer.
  for (const char* secret : {"https://", "/srv/private", "etag", "mirror", "theirs"})
    EXPECT_EQ(res.body.find(secret), std::string::npos) << secret;
  EXPECT_EQ(res.body.find(deviceID(mine)), std::string::npos);
  auto list = jobs(mine);
  ASSERT_EQ(list.size(), 1u);
  const auto& shown = list[0].as_object();
  EXPECT_EQ(shown.at("ID"), job->ID.c_str());
  // The keys stay and only their values are emptied, so a reader of the document finds the same
  // fields in each job.
  for (const char* key : {"URL", "Validator", "Referer", "Owner", "Dir"}) EXPECT_EQ(shown.at(key), "") << key;
  // Null and not a list of empty strings, so the phone does not even learn how many mirrors there
  // are.
  EXPECT_TRUE(shown.at("Mirrors").is_null());
  EXPECT_EQ(shown.at("Name"), "mine.bin");
}

TEST_F(ServiceTest, FilesOfTheDevicesOwnFinishedJobs) {
  std::string mine = registerDevice();
  std::string theirs = registerDevice();
  JobPtr job = jobOf(mine, "https://example.com/mine.bin");
  // The owner asks, but the job is still queued; the answer is the one for a missing file.
  HttpResponse unfinished = send("GET", "/api/file/" + job->ID, "", {{"X-Marvolin-Device", mine}});
  EXPECT_EQ(unfinished.body, "File no longer available on the server.\n");
  finish(job, "phone file");
  HttpResponse got = send("GET", "/api/file/" + job->ID, "", {{"X-Marvolin-Device", mine}});
  EXPECT_EQ(got.status, 200);
  EXPECT_TRUE(got.file);
  // The length of "phone file", taken from the file that finish() wrote.
  EXPECT_EQ(got.fileLength, 10);
  HttpResponse foreign = send("GET", "/api/file/" + job->ID, "", {{"X-Marvolin-Device", theirs}});
  EXPECT_EQ(foreign.status, 404);
  EXPECT_EQ(foreign.body, "File no longer available on the server.\n");
}

TEST_F(ServiceTest, APhonesRemovalDeletesTheFile) {
  std::string token = registerDevice();
  JobPtr job = jobOf(token, "https://example.com/mine.bin");
  finish(job, "phone file");
  // Taken while the job is still in the list, to look for the file once the job is gone.
  std::string path = e->placedPath(*job);
  // "Delete":false asks to keep the file, but for a phone it is removed all the same, since nobody
  // else would fetch it from the server.
  EXPECT_EQ(post("/api/do", R"({"Action":"remove","ID":")" + job->ID + R"(","Delete":false})", token).status,
            204);
  EXPECT_TRUE(e->state.Jobs.empty());
  EXPECT_FALSE(exists(path));
}

// Two of the five jobs must go: the old finished one and the failed one with its folder. The
// running one stays although its Ended is as old, the local one because no phone owns it, and the
// young one because it ended a minute before the sweep.
TEST_F(ServiceTest, TheSweepClearsPhoneJobsTwelveHoursAfterTheyEnded) {
  std::string token = registerDevice();
  JobPtr old = jobOf(token, "https://example.com/old.bin");
  finish(old, "old file");
  JobPtr failed = jobOf(token, "https://example.com/failed.bin");
  failed->Status = status::failed;
  failed->Ended = unixMillis(clock);
  ASSERT_TRUE(makeDirs(e->jobDir(failed->ID), 0700));
  JobPtr running = jobOf(token, "https://example.com/running.bin");
  running->Status = status::running;
  running->Ended = unixMillis(clock);
  // Gives the job a run that can be cancelled, as one under way has; the empty function does
  // nothing when called.
  running->mutableRun().cancel = [] {};
  JobPtr local = test::queueJob(*e, "0123456789abcdef01234567", status::finished);
  local->Ended = unixMillis(clock);
  advance(std::chrono::hours(12));
  JobPtr young = jobOf(token, "https://example.com/young.bin");
  finish(young, "young file");
  std::string oldFile = e->placedPath(*old);

  // The sweep is due by the number of ticks and not by the clock, which stands still during this
  // loop.
  for (int i = 0; i < 59; ++i) tick(*e);
  EXPECT_EQ(e->state.Jobs.size(), 5u) << "exactly 12 hours is not more than 12 hours";
  advance(std::chrono::minutes(1));
  tick(*e);  // the 60th second sweeps
  std::vector<JobPtr> left = e->state.Jobs;
  // Phone jobs are put at the front and queueJob() appends, so the local job is last although it
  // was queued before the young one.
  EXPECT_EQ(left, (std::vector<JobPtr>{young, running, local}));
  EXPECT_FALSE(exists(oldFile));
  EXPECT_FALSE(exists(e->jobDir(failed->ID)));
  EXPECT_TRUE(exists(e->placedPath(*young)));
  auto saved = readFile(dir / ".vorn/state.json");
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->find(old->ID), std::string::npos);
  EXPECT_EQ(e->state.Devices.size(), 1u) << "a device seen within 30 days stays";
  // Takes back the run made by hand before the fixture closes the engine.
  running->mutableRun().cancel = nullptr;
}

TEST_F(ServiceTest, TheOperatorKeepsTheDashboardOnLoopback) {
  // The key opens the dashboard for a peer on loopback that sends no proxy header; "remote" is a
  // key of the full document.
  HttpResponse res = send("POST", "/api/state", "", {{"X-Marvolin-Key", e->key}}, "127.0.0.1");
  EXPECT_EQ(res.status, 200);
  EXPECT_NE(res.body.find("\"remote\":true"), std::string::npos);
  HttpResponse proxied =
      send("POST", "/api/state", "", {{"X-Marvolin-Key", e->key}, {"Fly-Client-IP", "1.2.3.4"}}, "127.0.0.1");
  EXPECT_EQ(proxied.body, unregistered) << "through the proxy it is a phone, whatever key it shows";
}

}  // namespace
}  // namespace marvolin
