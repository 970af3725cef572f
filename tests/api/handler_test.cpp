#include "api/handler.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/json_reader.h"
#include "engine/store.h"
#include "media/setup.h"
#include "platform/file.h"
#include "platform/tree.h"
#include "tests/api/response_headers.h"
#include "tests/support/test_engine.h"

namespace marvolin {
namespace {

using test::header;

// All the bytes of an open file, read from its start.
std::string contents(const FileHandle& file) {
  std::string out;
  char buf[4096];
  for (ssize_t n; (n = ::pread(file.fd(), buf, sizeof buf, static_cast<off_t>(out.size()))) > 0;)
    out.append(buf, static_cast<std::size_t>(n));
  return out;
}

const char* const keyMessage = "Use the key under Chrome extension in Marvolin.\n";
const char* const setupRefused = "Use the local Marvolin dashboard for video setup.\n";

// An engine in a fresh folder, addressed as 127.0.0.1:17839, whose scheduler starts nothing.
class HandlerTest : public ::testing::Test {
 protected:
  HandlerTest() {
    e->addr = "127.0.0.1:17839";
    e->state.Limit = 0;
    h = handler(*e);
  }

  // A keyed POST from the dashboard page, with `extra` headers added.
  HttpRequest post(std::string path, std::string body = "", HeaderList extra = {}) {
    HttpRequest r;
    r.method = "POST";
    r.target = r.path = std::move(path);
    r.body = std::move(body);
    r.headers = {{"Host", e->addr}, {"X-Marvolin-Key", e->key}};
    r.headers.insert(r.headers.end(), extra.begin(), extra.end());
    return r;
  }
  HttpResponse serve(HttpRequest r) {
    HttpResponse res;
    h->serve(r, res);
    return res;
  }
  // A finished job whose file of `content` lies in the download folder.
  JobPtr finishedJob(const std::string& name, const std::string& content) {
    EXPECT_TRUE(writeFile(dir / name, content, 0600));
    JobPtr j = test::queueJob(*e, "0123456789abcdef01234567", status::finished);
    j->Name = name;
    j->Size = static_cast<std::int64_t>(content.size());
    return j;
  }

  test::TempDir dir;
  std::unique_ptr<Engine> e = test::openTestEngine(dir);
  std::unique_ptr<HttpHandler> h;
};

TEST_F(HandlerTest, EveryAnswerCarriesTheSecurityHeaders) {
  HttpRequest foreign = post("/api/state");
  foreign.headers[0].second = "localhost:17839";
  HttpRequest get = post("/api/state");
  get.method = "GET";
  for (const HttpRequest& r :
       {post("/api/state"), foreign, get, post("/api/nothing"), post("/api/do", "{")}) {
    SCOPED_TRACE(r.method + " " + r.path);
    test::expectSecurityHeaders(serve(r));
  }
}

TEST_F(HandlerTest, Gates) {
  struct Case {
    const char* what;
    std::function<void(HttpRequest&)> change;
    int status;
    std::string body;
  };
  auto setHeader = [](std::string name, std::string value) {
    return [name, value](HttpRequest& r) {
      std::erase_if(r.headers, [&](const auto& kv) { return kv.first == name; });
      r.headers.emplace_back(name, value);
    };
  };
  auto dropHeader = [](std::string name) {
    return [name](HttpRequest& r) {
      std::erase_if(r.headers, [&](const auto& kv) { return kv.first == name; });
    };
  };
  auto addHeaders = [](std::string name, std::vector<std::string> values) {
    return [name, values](HttpRequest& r) {
      for (const auto& v : values) r.headers.emplace_back(name, v);
    };
  };
  auto addHeader = [&](std::string name, std::string value) { return addHeaders(name, {value}); };
  std::string wrongKey = e->key;
  wrongKey[47] = wrongKey[47] == 'a' ? 'b' : 'a';
  const std::string ownOrigin = "http://127.0.0.1:17839";
  const Case cases[] = {
      {"two keys", addHeader("X-Marvolin-Key", wrongKey), 400, "Invalid request.\n"},
      {"the same key twice", addHeader("x-marvolin-key", e->key), 400, "Invalid request.\n"},
      {"two origins", addHeaders("Origin", {ownOrigin, "null"}), 400, "Invalid request.\n"},
      {"two hosts", addHeader("Host", "evil.example"), 400, "Invalid request.\n"},
      {"two app keys", addHeaders("X-Marvolin-App", {"a", "b"}), 400, "Invalid request.\n"},
      {"two device tokens", addHeaders("X-Marvolin-Device", {"a", "b"}), 400, "Invalid request.\n"},
      {"keyed state", [](HttpRequest&) {}, 200, ""},
      {"host by name", setHeader("Host", "localhost:17839"), 403, "Forbidden\n"},
      {"other port", setHeader("Host", "127.0.0.1:80"), 403, "Forbidden\n"},
      {"no host", dropHeader("Host"), 403, "Forbidden\n"},
      {"network marker", [](HttpRequest& r) { r.network = true; }, 403, "Forbidden\n"},
      {"foreign origin", setHeader("Origin", "https://evil.example"), 403, "Forbidden\n"},
      {"null origin", setHeader("Origin", "null"), 403, "Forbidden\n"},
      {"origin with other port", setHeader("Origin", "http://127.0.0.1:1783"), 403, "Forbidden\n"},
      {"own origin", setHeader("Origin", "http://127.0.0.1:17839"), 200, ""},
      {"extension origin", setHeader("Origin", "chrome-extension://abcdef"), 200, ""},
      {"GET", [](HttpRequest& r) { r.method = "GET"; }, 405, "POST required\n"},
      {"PUT", [](HttpRequest& r) { r.method = "PUT"; }, 405, "POST required\n"},
      {"get lower case", [](HttpRequest& r) { r.method = "get"; }, 405, "POST required\n"},
      {"no key", dropHeader("X-Marvolin-Key"), 401, keyMessage},
      {"wrong byte", setHeader("X-Marvolin-Key", wrongKey), 401, keyMessage},
      {"short key", setHeader("X-Marvolin-Key", e->key.substr(0, 47)), 401, keyMessage},
      {"long key", setHeader("X-Marvolin-Key", e->key + "0"), 401, keyMessage},
      {"other route", [](HttpRequest& r) { r.path = "/api/nothing"; }, 404, "404 page not found\n"},
      {"file route by POST", [](HttpRequest& r) { r.path = "/api/file/abc"; }, 404, "404 page not found\n"},
      {"pairing without a key", [](HttpRequest& r) { r.path = "/api/pair", r.headers.pop_back(); }, 400,
       "Invalid request.\n"},
      {"capture upload without its capture", [](HttpRequest& r) { r.path = "/api/import"; }, 400,
       "Invalid capture.\n"},
      {"GET other api path", [](HttpRequest& r) { r.method = "GET", r.path = "/api/do"; }, 405,
       "POST required\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    HttpRequest r = post("/api/state");
    c.change(r);
    HttpResponse res = serve(r);
    EXPECT_EQ(res.status, c.status);
    if (c.status != 200) {
      EXPECT_EQ(res.body, c.body);
      EXPECT_EQ(header(res, "Content-Type"), "text/plain; charset=utf-8");
    } else {
      EXPECT_EQ(header(res, "Content-Type"), "application/json");
    }
  }
}

TEST_F(HandlerTest, PathsOutsideTheApiAreTheDashboardFiles) {
  for (const char* path : {"/", "/app.js", "/api"}) {
    HttpRequest r = post(path);
    r.method = "GET";
    r.headers.pop_back();  // no key needed
    HttpResponse res = serve(r);
    EXPECT_EQ(res.status, std::string_view(path) == "/api" ? 404 : 200) << path;
    EXPECT_EQ(header(res, "Cache-Control"), "no-store");
  }
}

TEST_F(HandlerTest, BodiesOverTheCapAndMalformedCommandsAreInvalidRequests) {
  HttpRequest big = post("/api/do", "");
  big.bodyTooLarge = true;
  EXPECT_EQ(h->bodyLimit(big), 32768u);
  for (const HttpRequest& r : {big, post("/api/do", "{"), post("/api/do", "[]"), post("/api/do", ""),
                               post("/api/do", "{\"Action\":3}"), post("/api/do", "{\"Limit\":1.5}")}) {
    SCOPED_TRACE(r.body);
    HttpResponse res = serve(r);
    EXPECT_EQ(res.status, 400);
    EXPECT_EQ(res.body, "Invalid request.\n");
  }
}

TEST_F(HandlerTest, CommandsAnswerTheNewJobOrNoContentOrTheirMessage) {
  HttpResponse added =
      serve(post("/api/do", R"({"action":"add","url":"http://example.com/a.bin","Unknown":1})"));
  ASSERT_EQ(added.status, 200);
  ASSERT_EQ(e->state.Jobs.size(), 1u);
  EXPECT_EQ(added.body, "{\"ID\":\"" + e->state.Jobs[0]->ID + "\"}\n");
  EXPECT_EQ(e->state.Jobs[0]->Source, source::dashboard);

  HttpResponse paused = serve(post("/api/do", R"({"Action":"pause","ID":"all"})"));
  EXPECT_EQ(paused.status, 204);
  EXPECT_EQ(paused.body, "");

  HttpResponse refused = serve(post("/api/do", R"({"Action":"add","URL":"http://example.com/a.bin"})"));
  EXPECT_EQ(refused.status, 400);
  EXPECT_EQ(refused.body, "Already in your queue.\n");
  EXPECT_EQ(serve(post("/api/do", R"({"Action":"paircode"})")).status, 409) << "phone access is off";
}

TEST_F(HandlerTest, OpeningFilesAndGivingLinksIsForTheDashboardOnTheComputer) {
  JobPtr j = test::queueJob(*e, "0123456789abcdef01234567", status::paused);
  j->URL = "https://files.example/a.bin?token=1";
  const std::string link = R"({"Action":"link","ID":"0123456789abcdef01234567"})";
  HttpResponse here = serve(post("/api/do", link));
  EXPECT_EQ(here.status, 200);
  EXPECT_EQ(here.body, "{\"URL\":\"https://files.example/a.bin?token=1\"}\n");
  e->pairing.open = true;  // phones may reach the handler
  for (std::string body : {link, std::string(R"({"Action":"open","ID":"0123456789abcdef01234567"})")}) {
    SCOPED_TRACE(body);
    HttpResponse extension = serve(post("/api/do", body, {{"X-Marvolin-Client", "Chrome"}}));
    EXPECT_EQ(extension.status, 403);
    EXPECT_EQ(extension.body, "Open the dashboard on the computer running Marvolin.\n");
    HttpRequest fromPhone = post("/api/do", body);
    fromPhone.network = true;
    EXPECT_EQ(serve(fromPhone).status, 403);
  }
}

TEST_F(HandlerTest, ATorrentFileBecomesATorrentJobThatKeepsTheFile) {
  constexpr std::size_t torrentBodyLimitForTest = 8u << 20;
  const std::string metainfo = "d8:announce3:url4:infod6:lengthi5e4:name8:disk.iso6:pieces0:ee";
  HttpResponse added = serve(post("/api/torrent", metainfo, {{"Content-Type", "application/x-bittorrent"}}));
  ASSERT_EQ(added.status, 200) << added.body;
  ASSERT_EQ(e->state.Jobs.size(), 1u);
  const Job& job = *e->state.Jobs[0];
  EXPECT_EQ(added.body, "{\"ID\":\"" + job.ID + "\"}\n");
  EXPECT_EQ(job.Name, "disk.iso");
  EXPECT_EQ(job.Mode, mode::torrent);
  EXPECT_EQ(job.Host, "BitTorrent");
  EXPECT_EQ(job.Status, status::queued);
  EXPECT_EQ(job.Source, source::dashboard);
  EXPECT_EQ(job.URL, "");
  EXPECT_EQ(readFile(e->jobDir(job.ID) + "/source.torrent").value_or(""), metainfo);

  for (std::string junk : {std::string(), std::string("<html>not a torrent</html>")}) {
    HttpResponse refused = serve(post("/api/torrent", junk));
    EXPECT_EQ(refused.status, 400);
    EXPECT_EQ(refused.body, "That file is not a torrent.\n");
  }
  HttpRequest large = post("/api/torrent", "d");
  large.bodyTooLarge = true;
  EXPECT_EQ(serve(large).body, "That torrent file is larger than 8 MiB.\n");
  EXPECT_EQ(e->state.Jobs.size(), 1u);
  std::vector<std::string> folders;
  for (const TreeEntry& entry : listFolder(e->workDir()).value_or(std::vector<TreeEntry>{}))
    if (entry.kind == EntryKind::folder) folders.push_back(entry.relative);
  EXPECT_EQ(folders, std::vector<std::string>{job.ID}) << "the one job's folder: refusals leave nothing behind";
  HttpRequest fromPhone = post("/api/torrent");
  EXPECT_EQ(h->bodyLimit(fromPhone), torrentBodyLimitForTest);
  fromPhone.network = true;
  EXPECT_EQ(h->bodyLimit(fromPhone), 32768u) << "a network request may not send more before its key is checked";
  HttpRequest keyless = post("/api/torrent", metainfo);
  keyless.headers = {{"Host", e->addr}};
  EXPECT_EQ(serve(keyless).status, 401);
}

TEST_F(HandlerTest, TheExtensionIsMarkedByOriginOrHeader) {
  serve(
      post("/api/do", R"({"Action":"add","URL":"http://example.com/1"})", {{"X-Marvolin-Client", "Chrome"}}));
  serve(post("/api/do", R"({"Action":"add","URL":"http://example.com/2"})",
             {{"Origin", "chrome-extension://x"}}));
  serve(
      post("/api/do", R"({"Action":"add","URL":"http://example.com/3"})", {{"X-Marvolin-Client", "chrome"}}));
  ASSERT_EQ(e->state.Jobs.size(), 3u);
  EXPECT_EQ(e->state.Jobs[2]->Source, source::chrome);
  EXPECT_EQ(e->state.Jobs[1]->Source, source::chrome);
  EXPECT_EQ(e->state.Jobs[0]->Source, source::dashboard);
  EXPECT_GT(e->extensionSeen, 0);
  auto doc = parseJson(serve(post("/api/state")).body);
  ASSERT_TRUE(doc);
  EXPECT_TRUE(doc->at("paired").as_bool());
  e->extensionSeen -= 30'000;
  doc = parseJson(serve(post("/api/state")).body);
  EXPECT_FALSE(doc->at("paired").as_bool());
}

TEST_F(HandlerTest, SaveTakesItsKeyFromTheFormOnly) {
  JobPtr j = finishedJob("report \"final\".pdf", "hello");
  const std::string form = "application/x-www-form-urlencoded";
  HttpResponse res = serve(post("/api/save", "id=" + j->ID, {{"Content-Type", form}}));
  EXPECT_EQ(res.status, 401) << "the header key does not count here";
  HttpRequest r = post("/api/save", "key=" + e->key + "&id=" + j->ID, {{"Content-Type", form}});
  r.headers.erase(r.headers.begin() + 1);
  res = serve(r);
  ASSERT_EQ(res.status, 200);
  EXPECT_EQ(header(res, "Content-Type"), "application/octet-stream");
  EXPECT_EQ(header(res, "Content-Disposition"), R"(attachment; filename="report \"final\".pdf")");
  EXPECT_EQ(contents(res.file), "hello");
  EXPECT_EQ(res.fileOffset, 0);
  EXPECT_EQ(res.fileLength, 5);
  r.body = "key=" + e->key + "&id=" + std::string(24, '9');
  EXPECT_EQ(serve(r).body, "File no longer available.\n");
  r.body = "key=" + e->key + "&id=" + j->ID;
  r.headers.back().second = "text/plain";
  EXPECT_EQ(serve(r).status, 401) << "a body of another type is no form";
}

TEST_F(HandlerTest, FilesThatChangedOrVanishedAreNoLongerAvailable) {
  JobPtr j = finishedJob("a.bin", "12345");
  HttpRequest get = post("/api/file/" + j->ID);
  get.method = "GET";
  HttpResponse answered = serve(get);
  EXPECT_EQ(answered.status, 200);
  ASSERT_TRUE(writeFile(dir / "new.bin", "abcde", 0600));
  ASSERT_EQ(::rename((dir / "new.bin").c_str(), (dir / "a.bin").c_str()), 0);
  EXPECT_EQ(contents(answered.file), "12345") << "an answer keeps the file it checked";
  j->Size = 4;
  EXPECT_EQ(serve(get).body, "File no longer available on the server.\n");
  j->Size = 5;
  j->Status = status::paused;
  EXPECT_EQ(serve(get).status, 404);
  j->Status = status::finished;
  ASSERT_EQ(::unlink((dir / "a.bin").c_str()), 0);
  ASSERT_EQ(::symlink((dir / ".vorn/key").c_str(), (dir / "a.bin").c_str()), 0);
  EXPECT_EQ(serve(get).status, 404) << "a link is not the placed file";
  ASSERT_EQ(::unlink((dir / "a.bin").c_str()), 0);
  EXPECT_EQ(serve(get).status, 404);
  EXPECT_EQ(e->state.Jobs.size(), 1u) << "the queue entry stays";
}

TEST_F(HandlerTest, AFileIsServedWithRangesAndConditions) {
  JobPtr j = finishedJob("a.bin", "0123456789");
  ASSERT_EQ(::chmod((dir / "a.bin").c_str(), 0600), 0);
  HttpRequest get = post("/api/file/" + j->ID);
  get.method = "GET";
  HttpResponse whole = serve(get);
  ASSERT_EQ(whole.status, 200);
  const std::string modified = header(whole, "Last-Modified");
  EXPECT_FALSE(modified.empty());
  EXPECT_EQ(header(whole, "Content-Length"), "10");
  EXPECT_EQ(header(whole, "Content-Disposition"), "attachment; filename=\"a.bin\"");
  EXPECT_EQ(whole.fileLength, 10);

  struct Case {
    std::string name, value;
    int status;
    std::int64_t offset, length;
    std::string contentRange;
  };
  const Case cases[] = {
      {"Range", "bytes=2-5", 206, 2, 4, "bytes 2-5/10"},
      {"Range", "bytes=7-", 206, 7, 3, "bytes 7-9/10"},
      {"Range", "bytes=-3", 206, 7, 3, "bytes 7-9/10"},
      {"Range", "bytes=5-100", 206, 5, 5, "bytes 5-9/10"},
      {"Range", "bytes=-30", 206, 0, 10, "bytes 0-9/10"},
      {"Range", "bytes=0-1,4-5", 200, 0, 10, ""},
      {"Range", "bytes=10-", 416, 0, 0, "bytes */10"},
      {"Range", "bytes=5-2", 416, 0, 0, "bytes */10"},
      {"Range", "pages=1-2", 416, 0, 0, "bytes */10"},
      {"If-Modified-Since", modified, 304, 0, 0, ""},
      {"If-Modified-Since", "Sun, 06 Nov 1994 08:49:37 GMT", 200, 0, 10, ""},
      {"If-Unmodified-Since", "Sun, 06 Nov 1994 08:49:37 GMT", 412, 0, 0, ""},
      {"If-None-Match", "*", 304, 0, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name + ": " + c.value);
    HttpRequest r = get;
    r.headers.emplace_back(c.name, c.value);
    HttpResponse res = serve(r);
    EXPECT_EQ(res.status, c.status);
    EXPECT_EQ(header(res, "Content-Range"), c.contentRange);
    EXPECT_EQ(static_cast<bool>(res.file), c.length != 0) << "the file stays open only to be sent";
    EXPECT_EQ(res.fileOffset, c.offset);
    EXPECT_EQ(res.fileLength, c.length);
    if (c.length) {
      EXPECT_EQ(header(res, "Content-Length"), std::to_string(c.length));
    }
  }
  HttpRequest r = get;
  r.headers.emplace_back("Range", "bytes=2-3");
  r.headers.emplace_back("If-Range", "Sun, 06 Nov 1994 08:49:37 GMT");
  EXPECT_EQ(serve(r).status, 200) << "a stale If-Range asks for the whole file";
  r.headers.back().second = modified;
  EXPECT_EQ(serve(r).status, 206);
}

TEST_F(HandlerTest, SetupIsOnlyForTheDashboardPageItself) {
  const HeaderList page = {{"Origin", "http://127.0.0.1:17839"}, {"X-Marvolin-Setup", "install-missing"}};
  // A setup said to be running already: the refusal reaches the page, and nothing is installed.
  e->setup = std::make_shared<SetupState>(SetupState{"APT", true, "yt-dlp", ""});
  HttpResponse res = serve(post("/api/setup", "", page));
  EXPECT_EQ(res.status, 409);
  EXPECT_EQ(res.body, "Video setup is already running.\n");

  struct Case {
    const char* what;
    std::function<void(HttpRequest&)> change;
  };
  const Case refused[] = {
      {"no origin",
       [](HttpRequest& r) { std::erase_if(r.headers, [](auto& kv) { return kv.first == "Origin"; }); }},
      {"extension", [](HttpRequest& r) { r.headers.emplace_back("X-Marvolin-Client", "Chrome"); }},
      {"other setup value", [](HttpRequest& r) { r.headers[3].second = "install"; }},
      {"a body", [](HttpRequest& r) { r.body = "x", r.headers.emplace_back("Content-Length", "1"); }},
      {"a chunked body", [](HttpRequest& r) { r.headers.emplace_back("Transfer-Encoding", "chunked"); }},
      {"headless", [this](HttpRequest&) { e->remote = true; }},
      {"from the network listener", [this](HttpRequest& r) { e->pairing.open = true, r.network = true; }},
      {"another host name", [this](HttpRequest& r) { e->pairing.open = true, r.headers[0].second = "localhost:17839"; }},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.what);
    HttpRequest r = post("/api/setup", "", page);
    c.change(r);
    res = serve(r);
    EXPECT_EQ(res.status, 403);
    EXPECT_EQ(res.body, setupRefused);
    e->remote = e->pairing.open = false;
  }
}

}  // namespace
}  // namespace marvolin
