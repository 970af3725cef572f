// Save as it plays through the real engine: the test plays the browser extension's part over
// HTTP, with its key and headers, uploading tracks that the real ffmpeg made, in uneven pieces.
#include <atomic>
#include <filesystem>
#include <random>
#include <thread>

#include "base/json_reader.h"
#include "platform/file.h"
#include "tests/e2e/engine_fixture.h"
#include "tests/e2e/fuzz.h"
#include "tests/support/media.h"

namespace marvolin::test {
namespace {

const std::string extensionOrigin = "chrome-extension://abcdefghijklmnopabcdefghijklmnop";

std::string queryEncode(std::string_view s) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

struct Track {
  std::string name;  // "video" or "audio"
  std::string mime;
  std::string bytes;
};

class CaptureEndToEnd : public EngineTest {
 protected:
  std::vector<std::pair<std::string, std::string>> extensionHeaders() const {
    return {{"X-Marvolin-Key", key()}, {"Origin", extensionOrigin}};
  }

  std::string importPath(const std::string& id, const std::string& track, const std::string& mime,
                         std::int64_t offset, std::int64_t total, const std::string& name) const {
    return "/api/import?capture=" + queryEncode(id) + "&track=" + queryEncode(track) +
           "&mime=" + queryEncode(mime) + "&offset=" + std::to_string(offset) +
           "&total=" + std::to_string(total) + "&name=" + queryEncode(name);
  }

  TestResponse piece(const std::string& id, const std::string& track, const std::string& mime,
                     std::int64_t offset, const std::string& body, std::int64_t total = 0,
                     const std::string& name = "Clip from a page") {
    return call(port, {.path = importPath(id, track, mime, offset, total, name),
                       .headers = extensionHeaders(),
                       .body = body});
  }

  TestResponse end(const std::string& id) {
    return call(port, {.path = "/api/import-done?capture=" + queryEncode(id), .headers = extensionHeaders()});
  }

  // Uploads the tracks in pieces of uneven sizes, the tracks taking turns as a player's would.
  void upload(const std::string& id, const std::vector<Track>& tracks, const std::string& name) {
    std::mt19937 rng(7);
    std::vector<std::size_t> sent(tracks.size(), 0);
    for (bool more = true; more;) {
      more = false;
      for (std::size_t t = 0; t < tracks.size(); ++t) {
        const Track& track = tracks[t];
        if (sent[t] == track.bytes.size()) continue;
        std::size_t n = std::min<std::size_t>(track.bytes.size() - sent[t], 1000 + rng() % 40000);
        TestResponse a = piece(id, track.name, track.mime, static_cast<std::int64_t>(sent[t]),
                               track.bytes.substr(sent[t], n), 0, name);
        ASSERT_EQ(a.status, 200) << a.body;
        sent[t] += n;
        ASSERT_EQ(a.body, "{\"Size\":" + std::to_string(sent[t]) + "}\n");
        more = true;
      }
    }
  }

  // The job's ID from an accepted end request.
  std::string ended(const std::string& id) {
    TestResponse a = end(id);
    EXPECT_EQ(a.status, 202) << a.body;
    EXPECT_EQ(a.header("content-type"), "application/json");
    auto answer = parseJson(a.body);
    if (!answer || !answer->is_object() || !answer->as_object().contains("ID")) return {};
    return text(answer->as_object().at("ID"));
  }

  std::string captureJobId() {
    boost::json::object s = state();
    for (const auto& j : s["jobs"].as_array())
      if (j.at("Source") == "Chrome capture") return text(j.at("ID"));
    return {};
  }

  // The names in the download folder, the work folder aside.
  std::vector<std::string> placed() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(downloads()))
      if (entry.path().filename() != ".vorn") names.push_back(entry.path().filename());
    return names;
  }

  std::string clip(Clip kind, const std::string& file) {
    std::string path = dir / file;
    EXPECT_TRUE(makeClip(path, kind));
    auto bytes = readFile(path);
    return bytes ? *bytes : std::string();
  }
};

TEST_F(CaptureEndToEnd, VideoAndAudioTracksAreJoinedIntoOneFile) {
  struct Case {
    const char* what;
    Clip video, audio;
    const char *videoMime, *audioMime, *placed;
  };
  const Case cases[] = {
      {"WebM", Clip::webmVideo, Clip::webmAudio, "video/webm;codecs=vp9", "audio/webm;codecs=opus",
       "WebM capture.webm"},
      {"MP4", Clip::video, Clip::audio, "video/mp4; codecs=\"avc1.64000d\"",
       "audio/mp4; codecs=\"mp4a.40.2\"", "MP4 capture.mp4"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string id = "joined-capture-" + std::to_string(++n);
    std::string ext = c.video == Clip::video ? ".mp4" : ".webm";
    std::vector<Track> tracks = {
        {"video", c.videoMime, clip(c.video, id + "-v" + ext)},
        {"audio", c.audioMime, clip(c.audio, id + "-a" + (ext == ".mp4" ? ".m4a" : ext))}};
    upload(id, tracks, std::string(c.what) + " capture");
    boost::json::object running = job(captureJobId());
    EXPECT_EQ(running["Status"], "running");
    EXPECT_EQ(running["Mode"], "video");
    EXPECT_EQ(running["Phase"], "Receiving from Chrome");
    EXPECT_EQ(running["Done"].as_int64(),
              static_cast<std::int64_t>(tracks[0].bytes.size() + tracks[1].bytes.size()));
    std::string jobId = ended(id);
    ASSERT_FALSE(jobId.empty());
    ASSERT_TRUE(waitFor([&](const boost::json::object&) {
      auto j = job(jobId);
      return j["Status"] == "finished" || j["Status"] == "failed";
    }));
    boost::json::object done = job(jobId);
    EXPECT_EQ(done["Status"], "finished") << text(done["Error"]);
    EXPECT_EQ(done["Name"], c.placed);
    std::string result = downloads() + "/" + c.placed;
    EXPECT_EQ(streamCount(result, "v"), 1);
    EXPECT_EQ(streamCount(result, "a"), 1);
    double seconds = mediaDuration(result);
    EXPECT_GT(seconds, 1.5);
    EXPECT_LT(seconds, 2.5);
    EXPECT_FALSE(exists(downloads() + "/.vorn/" + jobId)) << "the work folder is gone";
  }
}

TEST_F(CaptureEndToEnd, ASingleTrackIsPlacedUnchanged) {
  std::string bytes = clip(Clip::webmVideo, "only.webm");
  upload("single-track", {{"video", "video/webm; codecs=vp9", bytes}}, "Only video");
  std::string jobId = ended("single-track");
  ASSERT_TRUE(waitForStatus(jobId, "finished")) << text(job(jobId)["Error"]);
  EXPECT_EQ(job(jobId)["Name"], "Only video.webm");
  EXPECT_EQ(readDownload("Only video.webm"), bytes);
  EXPECT_EQ(streamCount(downloads() + "/Only video.webm", "v"), 1);
}

TEST_F(CaptureEndToEnd, AQueuedJobStartsWhenTheCaptureHoldingTheLastPlaceEnds) {
  ASSERT_EQ(settings({{"Limit", 1}}).status, 204);
  std::string bytes = clip(Clip::webmVideo, "holding.webm");
  upload("holding-capture", {{"video", "video/webm; codecs=vp9", bytes}}, "Holding");
  origin.serve("/waiting.bin", {.body = std::string(4096, 'w')});
  std::string waiting = add(origin.url("/waiting.bin"));
  EXPECT_EQ(job(waiting)["Status"], "queued") << "the capture takes the one place";
  ASSERT_FALSE(ended("holding-capture").empty());
  EXPECT_TRUE(waitForStatus(waiting, "finished")) << text(job(waiting)["Error"]);
}

TEST_F(CaptureEndToEnd, AStoppedCaptureFailsAndTakesNoMorePieces) {
  ASSERT_EQ(piece("stopped-capture", "video", "video/webm", 0, std::string(5000, 'v')).status, 200);
  std::string jobId = captureJobId();
  ASSERT_EQ(act({{"Action", "pause"}, {"ID", jobId}}).status, 204);
  ASSERT_TRUE(waitForStatus(jobId, "failed"));
  EXPECT_EQ(job(jobId)["Error"], "Stopped in Marvolin. Choose Save as it plays again to capture this video.");
  EXPECT_FALSE(exists(downloads() + "/.vorn/" + jobId));
  TestResponse next = piece("stopped-capture", "video", "video/webm", 5000, "more");
  EXPECT_EQ(next.status, 410);
  EXPECT_EQ(next.body, "This capture is no longer in Marvolin. Send it again.\n");
  EXPECT_EQ(end("stopped-capture").status, 410);
}

TEST_F(CaptureEndToEnd, AStopWhilePiecesArriveAnswersTheStopAtOnce) {
  ASSERT_EQ(piece("paused-capture", "audio", "audio/webm", 0, "first").status, 200);
  std::string jobId = captureJobId();
  // A piece whose body comes slowly: the pause must not wait for the rest.
  TestConnection slow(port);
  slow.send("POST " + importPath("paused-capture", "audio", "audio/webm", 5, 0, "x") +
            " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\nX-Marvolin-Key: " + key() +
            "\r\nContent-Length: 100000\r\n\r\n" + std::string(1000, 'a'));
  ASSERT_TRUE(waitFor([&](const boost::json::object&) { return job(jobId)["Done"].as_int64() == 1005; }));
  ASSERT_EQ(act({{"Action", "pause"}, {"ID", jobId}}).status, 204);
  TestResponse answer = slow.readResponse();
  EXPECT_EQ(answer.status, 410);
  EXPECT_EQ(answer.body, "This capture was stopped in Marvolin.\n");
  boost::json::object failed = job(jobId);
  EXPECT_EQ(failed["Status"], "failed");
  EXPECT_EQ(failed["Error"], "Stopped in Marvolin. Choose Save as it plays again to capture this video.");
}

TEST_F(CaptureEndToEnd, ABrokenPieceKeepsWhatArrivedAndTheNextStartsThere) {
  ASSERT_EQ(piece("broken-piece", "video", "video/webm", 0, "").status, 200);
  {
    TestConnection c(port);
    c.send("POST " + importPath("broken-piece", "video", "video/webm", 0, 0, "x") +
           " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\nX-Marvolin-Key: " + key() +
           "\r\nContent-Length: 1000000\r\n\r\n" + content(300000, 3));
    c.shutdownWrite();  // the connection is lost in the middle of the body
    TestResponse a = c.readResponse();
    EXPECT_EQ(a.status, 400);
    EXPECT_EQ(a.body, "The upload was interrupted after 300000 bytes. Retry.\n");
  }
  TestResponse again = piece("broken-piece", "video", "video/webm", 0, "xyz");
  EXPECT_EQ(again.status, 409);
  EXPECT_EQ(again.body, "{\"Size\":300000}\n");
  ASSERT_EQ(piece("broken-piece", "video", "video/webm", 300000, content(1000, 4)).status, 200);
  std::string jobId = ended("broken-piece");
  ASSERT_TRUE(waitForStatus(jobId, "finished"));
  EXPECT_EQ(readDownload("Clip from a page.webm"), content(300000, 3) + content(1000, 4));
}

TEST_F(CaptureEndToEnd, ARestartFailsTheCaptureItInterrupted) {
  struct Case {
    const char* what;
    int signal;
  };
  const Case cases[] = {{"killed", SIGKILL}, {"stopped", SIGTERM}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string id = std::string("restarted-") + c.what;
    ASSERT_EQ(piece(id, "video", "video/mp4", 0, std::string(4000, 'v'), 100000).status, 200);
    std::string jobId = captureJobId();
    ASSERT_TRUE(exists(downloads() + "/.vorn/" + jobId + "/video.part"));
    engine->signal(c.signal);
    engine->wait(10);
    start();
    boost::json::object after = job(jobId);
    EXPECT_EQ(after["Status"], "failed");
    EXPECT_EQ(after["Error"], "The video from Chrome was interrupted. Choose Save as it plays again.");
    EXPECT_FALSE(exists(downloads() + "/.vorn/" + jobId)) << "its work folder is gone";
    TestResponse next = piece(id, "video", "video/mp4", 4000, "more");
    EXPECT_EQ(next.status, 410);
    EXPECT_EQ(next.body, "This capture is no longer in Marvolin. Send it again.\n");
    ASSERT_EQ(act({{"Action", "resume"}, {"ID", jobId}}).status, 204);
    ASSERT_TRUE(waitFor([&](const boost::json::object&) {
      return job(jobId)["Error"] == "Choose Save as it plays on the video in Chrome again to capture it.";
    })) << "a resumed capture fails at once";
    EXPECT_EQ(job(jobId)["Status"], "failed");
    ASSERT_EQ(act({{"Action", "remove"}, {"ID", jobId}}).status, 204);
  }
}

TEST_F(CaptureEndToEnd, AJoinThatFailsSaysSoAndPlacesNothing) {
  ASSERT_EQ(piece("unjoinable", "video", "video/webm; codecs=vp9", 0, content(20000, 1)).status, 200);
  ASSERT_EQ(piece("unjoinable", "audio", "audio/webm; codecs=opus", 0, content(20000, 2)).status, 200);
  std::string jobId = ended("unjoinable");
  ASSERT_TRUE(waitForStatus(jobId, "failed"));
  std::string error = text(job(jobId)["Error"]);
  const std::string sentence = "Could not join the captured video and audio. The capture may be incomplete. ";
  ASSERT_TRUE(error.starts_with(sentence)) << error;
  EXPECT_GT(error.size(), sentence.size()) << "with ffmpeg's own words";
  EXPECT_LE(error.size(), sentence.size() + 160);
  EXPECT_TRUE(placed().empty());
  EXPECT_FALSE(exists(downloads() + "/.vorn/" + jobId));
}

TEST_F(CaptureEndToEnd, RefusalsOverTheWire) {
  ASSERT_EQ(piece("receiving-capture", "video", "video/webm", 0, "abc").status, 200);
  const std::string key = this->key();
  const std::string good = importPath("new-capture-1", "video", "video/webm", 0, 0, "x");
  const std::string forbidden = "Save as it plays works only with Marvolin on this computer.\n";
  const std::string invalid = "Invalid capture.\n";
  const std::vector<AnswerCase> cases = {
      {"no key", {.path = good, .body = "x"}, 401, "Use the key under Chrome extension in Marvolin.\n"},
      {"wrong key",
       {.path = good, .headers = {{"X-Marvolin-Key", std::string(48, 'k')}}, .body = "x"},
       401,
       "Use the key under Chrome extension in Marvolin.\n"},
      {"foreign origin",
       {.path = good, .headers = {{"X-Marvolin-Key", key}, {"Origin", "https://video.example"}}, .body = "x"},
       403,
       "Forbidden\n"},
      {"GET", {.method = "GET", .path = good, .headers = {{"X-Marvolin-Key", key}}}, 405, "POST required\n"},
      {"host by name",
       {.path = good,
        .headers = {{"X-Marvolin-Key", key}},
        .body = "x",
        .host = "localhost:" + std::to_string(port)},
       403,
       "Forbidden\n"},
      {"no identifier",
       {.path = "/api/import?track=video&mime=video%2Fwebm&offset=0", .headers = {{"X-Marvolin-Key", key}}},
       400,
       invalid},
      {"short identifier",
       {.path = importPath("short", "video", "video/webm", 0, 0, ""), .headers = {{"X-Marvolin-Key", key}}},
       400,
       invalid},
      {"path in the identifier",
       {.path = importPath("../../../../tmp/evil", "video", "video/webm", 0, 0, ""),
        .headers = {{"X-Marvolin-Key", key}}},
       400,
       invalid},
      {"long identifier",
       {.path = importPath(std::string(65, 'a'), "video", "video/webm", 0, 0, ""),
        .headers = {{"X-Marvolin-Key", key}}},
       400,
       invalid},
      {"end without identifier",
       {.path = "/api/import-done", .headers = {{"X-Marvolin-Key", key}}},
       400,
       invalid},
      {"track",
       {.path = importPath("new-capture-1", "../video", "video/webm", 0, 0, ""),
        .headers = {{"X-Marvolin-Key", key}}},
       400,
       "Track must be video or audio.\n"},
      {"media type",
       {.path = importPath("new-capture-1", "video", "video/x-matroska", 0, 0, ""),
        .headers = {{"X-Marvolin-Key", key}}},
       415,
       "This player uses a media format Marvolin cannot save yet.\n"},
      {"end of an unknown capture",
       {.path = "/api/import-done?capture=unknown-capture", .headers = {{"X-Marvolin-Key", key}}},
       410,
       "This capture is no longer in Marvolin. Send it again.\n"},
      {"piece too large",
       {.path = importPath("new-capture-2", "video", "video/webm", 0, 21474836481, ""),
        .headers = {{"X-Marvolin-Key", key}}},
       413,
       "Captures larger than 20 GB are not supported.\n"},
      {"repeated piece",
       {.path = importPath("receiving-capture", "video", "video/webm", 0, 0, ""),
        .headers = {{"X-Marvolin-Key", key}},
        .body = "abc"},
       409,
       "{\"Size\":3}\n"},
      {"overlapping piece",
       {.path = importPath("receiving-capture", "video", "video/webm", 2, 0, ""),
        .headers = {{"X-Marvolin-Key", key}},
        .body = "cde"},
       409,
       "{\"Size\":3}\n"},
  };
  expectAnswers(port, cases);
  EXPECT_EQ(state()["jobs"].as_array().size(), 1u) << "no refusal made a job";
  EXPECT_TRUE(placed().empty());
  EXPECT_FALSE(exists("/tmp/evil.part"));
}

TEST_F(CaptureEndToEnd, AnEndWhileAPieceArrivesIsRefusedAndThePieceStillLands) {
  ASSERT_EQ(piece("ending-early", "video", "video/webm", 0, "abc").status, 200);
  TestConnection slow(port);
  std::string rest = content(50000, 5);
  slow.send("POST " + importPath("ending-early", "video", "video/webm", 3, 0, "x") +
            " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\nX-Marvolin-Key: " + key() +
            "\r\nContent-Length: 50000\r\n\r\n" + rest.substr(0, 20000));
  std::string jobId = captureJobId();
  ASSERT_TRUE(waitFor([&](const boost::json::object&) { return job(jobId)["Done"].as_int64() == 20003; }));
  TestResponse early = end("ending-early");
  EXPECT_EQ(early.status, 409);
  EXPECT_EQ(early.body, "Marvolin is still working on this capture.\n");
  slow.send(rest.substr(20000));
  TestResponse landed = slow.readResponse();
  EXPECT_EQ(landed.status, 200);
  EXPECT_EQ(landed.body, "{\"Size\":50003}\n");
  jobId = ended("ending-early");
  ASSERT_TRUE(waitForStatus(jobId, "finished"));
  EXPECT_EQ(readDownload("Clip from a page.webm"), "abc" + rest);
}

TEST_F(CaptureEndToEnd, ThousandsOfSmallPiecesMakeOneFile) {
  std::string bytes = content(60000, 9);
  std::mt19937 rng(11);
  std::size_t sent = 0;
  int pieces = 0;
  while (sent < bytes.size()) {
    std::size_t n = std::min<std::size_t>(bytes.size() - sent, 1 + rng() % 50);
    TestResponse a =
        piece("many-pieces", "audio", "audio/aac", static_cast<std::int64_t>(sent), bytes.substr(sent, n));
    ASSERT_EQ(a.status, 200) << a.body;
    sent += n;
    ++pieces;
  }
  ASSERT_GE(pieces, 2000);
  std::string jobId = ended("many-pieces");
  ASSERT_TRUE(waitForStatus(jobId, "finished"));
  EXPECT_EQ(readDownload("Clip from a page.aac"), bytes);
}

TEST_F(CaptureEndToEnd, UploadsAloneNeverMakeTheExtensionPaired) {
  TestResponse a = call(
      port,
      {.path = importPath("paired-rule", "video", "video/webm", 0, 0, "x"),
       .headers = {{"X-Marvolin-Key", key()}, {"X-Marvolin-Client", "Chrome"}, {"Origin", extensionOrigin}},
       .body = "abc"});
  ASSERT_EQ(a.status, 200);
  ASSERT_EQ(call(port, {.path = "/api/import-done?capture=paired-rule",
                        .headers = {{"X-Marvolin-Key", key()}, {"X-Marvolin-Client", "Chrome"}}})
                .status,
            202);
  EXPECT_EQ(state()["paired"], false);
  ASSERT_EQ(call(port, {.path = "/api/state",
                        .headers = {{"X-Marvolin-Key", key()}, {"X-Marvolin-Client", "Chrome"}}})
                .status,
            200);
  EXPECT_EQ(state()["paired"], true) << "a keyed request of the extension on another route does";
}

// Random capture requests: odd identifiers, tracks, media types, offsets and totals, bodies cut
// short, ends at any moment, with and without the key.
class HostileCaptures : public Fuzz {
 public:
  HostileCaptures(unsigned seed, int port, std::string key) : Fuzz(seed), port_(port), key_(std::move(key)) {}

  std::string next() {
    std::string id = pick(ids_);
    bool ending = chance(15);
    std::string path = ending ? "/api/import-done" : "/api/import";
    std::string query = "capture=" + id;
    if (!ending) {
      query += "&track=" + pick(tracks_) + "&mime=" + pick(mimes_);
      if (!chance(5)) query += "&offset=" + pick(offsets_);
      if (chance(50)) query += "&total=" + pick(offsets_);
      if (chance(50)) query += "&name=" + pick(names_);
    }
    if (chance(5)) query += "&capture=second-capture-id";
    std::string body = chance(10) ? std::string() : bytes(number(chance(5) ? 200000 : 3000));
    std::string out = (chance(95) ? "POST " : "GET ") + path + "?" + query + " HTTP/1.1\r\n";
    out += "Host: 127.0.0.1:" + std::to_string(port_) + "\r\n";
    if (chance(90)) out += "X-Marvolin-Key: " + (chance(95) ? key_ : bytes(48)) + "\r\n";
    if (chance(30)) out += "Origin: " + pick({"chrome-extension://x", "http://evil", "null"}) + "\r\n";
    if (chance(20)) out += "X-Marvolin-Client: Chrome\r\n";
    if (chance(10)) {
      out += "Transfer-Encoding: chunked\r\n\r\n";
      for (std::size_t at = 0; at < body.size(); at += 700) {
        std::string part = body.substr(at, 700);
        char size[16];
        std::snprintf(size, sizeof size, "%zx\r\n", part.size());
        out += size + part + "\r\n";
      }
      out += chance(80) ? "0\r\n\r\n" : "zz\r\n";
    } else {
      out += "Content-Length: " + std::to_string(body.size() + (chance(10) ? 500 : 0)) + "\r\n\r\n" + body;
    }
    if (chance(10)) out.resize(out.size() / 2);
    return out;
  }

 private:
  int port_;
  std::string key_;
  const std::vector<std::string> ids_ = {"fuzz-capture-1",
                                         "fuzz-capture-2",
                                         "fuzz-capture-3",
                                         "fuzz-capture-4",
                                         "fuzz-capture-5",
                                         "..%2F..%2Fescape",
                                         "%2E%2E",
                                         "short",
                                         "fuzz capture 6",
                                         "fuzz%00capture",
                                         "",
                                         std::string(70, 'z')};
  const std::vector<std::string> tracks_ = {"video", "audio", "audio",      "video",
                                            "text",  "",      "..%2Fvideo", "VIDEO"};
  const std::vector<std::string> mimes_ = {"video%2Fwebm",
                                           "audio%2Fwebm%3Bcodecs%3Dopus",
                                           "video%2Fmp4%3B%20codecs%3D%22avc1.64001f%22",
                                           "audio%2Fmp4",
                                           "video%2Fx-matroska",
                                           "video%2Fwebm%09",
                                           "%C3%A9",
                                           "",
                                           "video/webm;codecs=vp9"};
  const std::vector<std::string> offsets_ = {
      "0", "0", "0", "1", "3000", "-1", "abc", "99999999999999999999999", "21474836481", "%2B5", ""};
  const std::vector<std::string> names_ = {
      "Clip", "", "..%2F..%2Fout", "con", "%00", std::string(600, 'n'), "%E2%80%AEcod.exe", "a%2Fb%5Cc"};
};

TEST_F(CaptureEndToEnd, HostileCaptureRequestsNeverCrashTheEngineNorWriteOutsideItsFolders) {
  std::atomic<int> answered{0};
  std::vector<std::thread> workers;
  for (unsigned t = 0; t < 6; ++t)
    workers.emplace_back([&, t] {
      HostileCaptures requests(4321 + t, port, key());
      for (int i = 0; i < 250; ++i)
        if (!sendRaw(port, requests.next(), 10).empty()) ++answered;
    });
  for (auto& w : workers) w.join();
  EXPECT_GT(answered.load(), 1000);
  TestResponse a = api("/api/state");
  ASSERT_EQ(a.status, 200) << "the engine still answers";
  auto saved = readFile(stateFile());
  ASSERT_TRUE(saved);
  EXPECT_TRUE(parseJson(*saved)) << "state.json is a valid document";
  // Wait for any assembly in progress, then every file beside the work folder must be a placed result.
  ASSERT_TRUE(waitFor([](const boost::json::object& s) {
    for (const auto& j : s.at("jobs").as_array())
      if (j.at("Phase") == "Joining tracks" || j.at("Status") == "verifying") return false;
    return true;
  }));
  std::set<std::string> finished;
  boost::json::object s = state();
  for (const auto& j : s["jobs"].as_array())
    if (j.at("Status") == "finished") finished.insert(text(j.at("Name")));
  for (const auto& name : placed()) EXPECT_TRUE(finished.count(name)) << name << " is no finished capture";
  for (const auto& entry : std::filesystem::directory_iterator(downloads() + "/.vorn")) {
    std::string name = entry.path().filename();
    EXPECT_TRUE(name == "state.json" || name == "state.bak" || name == "key" || name == "lock" ||
                name == "journal" || name == "journal.base" || name.starts_with("state.tmp") ||
                entry.is_directory())
        << name;
    if (!entry.is_directory()) continue;
    for (const auto& inner : std::filesystem::directory_iterator(entry.path())) {
      std::string file = inner.path().filename();
      EXPECT_TRUE(file == "video.part" || file == "audio.part") << file;
    }
  }
  EXPECT_FALSE(exists(dir / "escape.part"));
  EXPECT_FALSE(exists(dir / "out.webm"));
}

}  // namespace
}  // namespace marvolin::test
