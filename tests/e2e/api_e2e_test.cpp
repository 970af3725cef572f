// A new user's session with curl, as HTTP calls against the running engine and the test origin.
#include <signal.h>

#include <filesystem>

#include "tests/e2e/engine_fixture.h"

namespace marvolin::test {
namespace {

constexpr std::int64_t slowRate = 256 * 1024;  // bytes per second per connection

using Json = boost::json::object;

class ApiEndToEnd : public EngineTest {};

TEST_F(ApiEndToEnd, AddedFileRunsFinishesAndIsServed) {
  const std::string body = content(1536 * 1024);
  origin.serve("/files/movie.bin", {.body = body, .throttle = slowRate});
  std::string id = add(origin.url("/files/movie.bin"));
  ASSERT_FALSE(id.empty());

  // While it runs, the document shows the bytes, the speed and the history moving.
  std::int64_t lastDone = -1;
  int moves = 0;
  bool sawSpeed = false, sawHistory = false;
  ASSERT_TRUE(waitFor([&](const Json& s) {
    for (const auto& j : s.at("jobs").as_array()) {
      if (j.at("ID") != id.c_str()) continue;
      if (j.at("Status") == "running") {
        std::int64_t done = j.at("Done").as_int64();
        if (done > lastDone && lastDone >= 0) ++moves;
        lastDone = done;
        sawSpeed = sawSpeed || j.at("Speed").as_int64() > 0;
      }
      for (const auto& sample : s.at("history").as_array()) sawHistory = sawHistory || sample.as_int64() > 0;
      return j.at("Status") == "finished";
    }
    return false;
  }));
  EXPECT_GE(moves, 2);
  EXPECT_TRUE(sawSpeed);
  EXPECT_TRUE(sawHistory);
  Json finished = job(id);
  EXPECT_EQ(finished.at("Name"), "movie.bin");
  EXPECT_EQ(finished.at("URL"), "") << "the document never shows the link";
  EXPECT_EQ(finished.at("Size").as_int64(), static_cast<std::int64_t>(body.size()));
  EXPECT_GT(state().at("received").as_int64(), 0);
  EXPECT_TRUE(readDownload("movie.bin") == body) << "the placed file is byte-identical";

  TestResponse whole = call(
      port, {.method = "GET", .path = "/api/file/" + id, .headers = {{"X-Marvolin-Key", key()}}});
  ASSERT_EQ(whole.status, 200);
  EXPECT_TRUE(whole.body == body);
  EXPECT_EQ(whole.header("content-length"), std::to_string(body.size()));
  EXPECT_FALSE(whole.header("last-modified").empty());
  EXPECT_EQ(whole.header("content-disposition"), "attachment; filename=\"movie.bin\"");

  TestResponse part =
      call(port, {.method = "GET",
                  .path = "/api/file/" + id,
                  .headers = {{"X-Marvolin-Key", key()}, {"Range", "bytes=1000-1999"}}});
  ASSERT_EQ(part.status, 206);
  EXPECT_EQ(part.header("content-range"), "bytes 1000-1999/" + std::to_string(body.size()));
  EXPECT_TRUE(part.body == body.substr(1000, 1000));

  TestResponse fresh = call(port, {.method = "GET",
                                   .path = "/api/file/" + id,
                                   .headers = {{"X-Marvolin-Key", key()},
                                               {"If-Modified-Since", whole.header("last-modified")}}});
  EXPECT_EQ(fresh.status, 304);
}

TEST_F(ApiEndToEnd, PauseResumeAndRemove) {
  const std::string body = content(1024 * 1024, 2);
  origin.serve("/a.bin", {.body = body, .throttle = slowRate / 4});
  origin.serve("/b.bin", {.body = content(4096, 3)});
  std::string a = add(origin.url("/a.bin"));
  ASSERT_TRUE(waitFor([&](const Json&) { return job(a).at("Done").as_int64() > 0; }));

  EXPECT_EQ(act({{"Action", "pause"}, {"ID", a}}).status, 204);
  ASSERT_TRUE(waitForStatus(a, "paused"));
  std::int64_t kept = job(a).at("Done").as_int64();
  EXPECT_GT(kept, 0);
  TestResponse refused = act({{"Action", "remove"}, {"ID", "all"}});
  EXPECT_EQ(refused.status, 400);
  EXPECT_EQ(refused.body, "Pause this transfer before removing it.\n");

  EXPECT_EQ(act({{"Action", "resume"}, {"ID", "all"}}).status, 204);
  ASSERT_TRUE(waitForStatus(a, "finished"));
  EXPECT_TRUE(readDownload("a.bin") == body);

  std::string b = add(origin.url("/b.bin"));
  ASSERT_TRUE(waitForStatus(b, "finished"));
  EXPECT_EQ(act({{"Action", "remove"}, {"ID", b}}).status, 204);
  EXPECT_TRUE(std::filesystem::exists(downloads() + "/b.bin")) << "without Delete the file stays";
  EXPECT_EQ(act({{"Action", "remove"}, {"ID", a}, {"Delete", true}}).status, 204);
  EXPECT_FALSE(std::filesystem::exists(downloads() + "/a.bin"));
  EXPECT_TRUE(state().at("jobs").as_array().empty());
  TestResponse gone = act({{"Action", "pause"}, {"ID", a}});
  EXPECT_EQ(gone.status, 400);
  EXPECT_EQ(gone.body, "Transfer no longer in queue.\n");
}

TEST_F(ApiEndToEnd, DuplicatesMirrorsAndChecksums) {
  const std::string body = content(300 * 1024, 4);
  for (const char* path : {"/main.iso", "/mirror1.iso", "/mirror2.iso", "/other.iso"})
    origin.serve(path, {.body = body, .throttle = slowRate});
  std::string id =
      add(origin.url("/main.iso"),
          {{"Mirrors", boost::json::array{origin.url("/mirror1.iso"), origin.url("/mirror2.iso"), ""}},
           {"Expect", sha256Hex(body)}});
  TestResponse dup = act({{"Action", "add"}, {"URL", origin.url("/main.iso")}});
  EXPECT_EQ(dup.status, 400);
  EXPECT_EQ(dup.body, "Already in your queue.\n");
  EXPECT_EQ(job(id).at("Mirrors"), (boost::json::array{"", ""}));

  boost::json::array nine;
  for (int i = 0; i < 9; ++i) nine.push_back(boost::json::string(origin.url("/m" + std::to_string(i))));
  TestResponse many = act({{"Action", "add"}, {"URL", origin.url("/x.iso")}, {"Mirrors", nine}});
  EXPECT_EQ(many.body, "Check the mirror links. Use up to eight complete HTTP or HTTPS links.\n");
  TestResponse shortSum = act({{"Action", "add"}, {"URL", origin.url("/x.iso")}, {"Expect", "abc"}});
  EXPECT_EQ(shortSum.body, "The checksum must be a SHA-256 value of 64 hex characters.\n");

  ASSERT_TRUE(waitForStatus(id, "finished"));
  EXPECT_EQ(job(id).at("SHA256"), sha256Hex(body).c_str());
  EXPECT_TRUE(readDownload("main.iso") == body);

  std::string wrong = add(origin.url("/other.iso"), {{"Expect", std::string(64, '0')}});
  ASSERT_TRUE(waitForStatus(wrong, "failed"));
  EXPECT_FALSE(text(job(wrong).at("Error")).empty());
  EXPECT_FALSE(std::filesystem::exists(downloads() + "/other.iso"))
      << "a file that fails its check is not placed";
  std::string again = add(origin.url("/main.iso"));
  EXPECT_FALSE(again.empty()) << "a finished link may be added again";
}

TEST_F(ApiEndToEnd, SettingsMessages) {
  struct Case {
    Json change;
    std::string message;
  };
  const Case cases[] = {
      {{{"Limit", 0}}, "Check the connection limits."},
      {{{"Connections", 65}}, "Check the connection limits."},
      {{{"RateLimit", 16383}}, "Speed limit must be at least 16 KB/s, or zero for unlimited."},
      {{{"From", 1440}}, "Choose two different times for the schedule."},
      {{{"Schedule", true}, {"From", 60}, {"Until", 60}}, "Choose two different times for the schedule."},
      {{{"Dir", "relative/folder"}}, "Enter the full path of the download folder."},
      {{{"SignIn", "mosaic"}}, "Choose a supported browser for video sign-in."},
  };
  for (const auto& c : cases) {
    TestResponse a = settings(c.change);
    EXPECT_EQ(a.status, 400) << boost::json::serialize(c.change);
    EXPECT_EQ(a.body, c.message + "\n");
  }
  EXPECT_EQ(state().at("limit"), 3) << "refusals change nothing";
  EXPECT_EQ(settings({{"Limit", 6}, {"RateLimit", 16384}, {"Dir", dir / "chosen"}}).status, 204);
  Json s = state();
  EXPECT_EQ(s.at("limit"), 6);
  EXPECT_EQ(s.at("rateLimit"), 16384);
  EXPECT_EQ(s.at("dir"), (dir / "chosen").c_str());
  EXPECT_EQ(s.at("home"), downloads().c_str());
  TestResponse unknown = act({{"Action", "explode"}});
  EXPECT_EQ(unknown.body, "Unknown command.\n");
}

TEST_F(ApiEndToEnd, QuitTwiceShutsDownOnce) {
  EXPECT_EQ(act({{"Action", "quit"}}).status, 204);
  TestResponse second = act({{"Action", "quit"}});
  EXPECT_TRUE(second.status == 204 || second.status == 0) << "answered, or already gone";
  EXPECT_EQ(engine->wait(20), std::optional<int>(0));
}

}  // namespace
}  // namespace marvolin::test
