// The end of a capture on an engine of its own: the refusals of the end request, a single track
// placed as it came, and a join that the real ffmpeg refuses.
#include "media/capture_assembly.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "api/import_route.h"
#include "media/capture_intake.h"
#include "platform/file.h"
#include "tests/support/test_engine.h"

namespace marvolin {
namespace {

using test::TempDir;

// The search path for the length of a test, so that it can be without ffmpeg.
class SearchPath {
 public:
  // The old value is copied before setenv runs, because the pointer from getenv may not outlive a
  // change of the environment. A missing PATH gives null, which a string cannot be built from,
  // hence the empty text.
  explicit SearchPath(const std::string& path) : saved_(std::getenv("PATH") ? std::getenv("PATH") : "") {
    ::setenv("PATH", path.c_str(), 1);
  }
  // PATH belongs to the whole process, so without this the tests that follow would run without
  // ffmpeg too. It also runs when a failed ASSERT leaves the test early.
  ~SearchPath() { ::setenv("PATH", saved_.c_str(), 1); }

 private:
  std::string saved_;
};

// Calls the intake and the end of a capture directly and turns their results into responses with
// answerCapture, so status and body can be checked without a server or a connection.
class CaptureAssembly : public ::testing::Test {
 protected:
  void SetUp() override {
    engine = test::openTestEngine(dir);
    ASSERT_TRUE(engine);
  }

  // Sends a whole track at once, at offset 0 and with no total. A second call with the same id and
  // another track adds to the same capture.
  HttpResponse piece(const std::string& id, const std::string& track, const std::string& mime,
                     const std::string& body, const std::string& name = "Clip") {
    WholePieceBody piece(body);
    HttpResponse res;
    answerCapture(res, receive(*engine, piece, id, {track, mime, "0", "", name}));
    return res;
  }

  HttpResponse end(const std::string& id) {
    HttpResponse res;
    answerCapture(res, joinCapture(*engine, id));
    return res;
  }

  // Waits for the assembly threads, as shutdown does.
  void settled() { engine->wg.wait(); }

  // Lists the top level of the download folder except .vorn, so an empty result means that nothing
  // was placed there.
  std::vector<std::string> downloads() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(engine->dir))
      if (entry.path().filename() != ".vorn") names.push_back(entry.path().filename());
    return names;
  }

  // Declared ahead of the engine because members are destroyed in reverse order: the engine goes
  // first, while its folder is still there.
  TempDir dir;
  std::unique_ptr<Engine> engine;
};

TEST_F(CaptureAssembly, EndRequestsThatAreRefused) {
  EXPECT_EQ(end("no-such-capture").status, 410);
  EXPECT_EQ(end("no-such-capture").body, "This capture is no longer in Marvolin. Send it again.\n");

  // An empty body is accepted and still creates the track, which is how a capture comes to have a
  // track of 0 bytes.
  ASSERT_EQ(piece("empty-track", "video", "video/webm", "").status, 200);
  HttpResponse empty = end("empty-track");
  EXPECT_EQ(empty.status, 400);
  EXPECT_EQ(empty.body, "A track of this capture is empty.\n");
  // Checked with count first, since the operator[] below would insert a null entry for a missing
  // id and then be dereferenced.
  ASSERT_TRUE(engine->captures.count("empty-track")) << "the capture stays";
  EXPECT_EQ(engine->captures["empty-track"]->job->Status, "running");

  // Shares the capture that the engine holds, so clearing the tracks here changes what the next
  // end request sees.
  auto bare = engine->captures["empty-track"];
  bare->tracks.clear();
  EXPECT_EQ(end("empty-track").body, "Nothing was received for this capture.\n");

  ASSERT_EQ(piece("ending-capture", "audio", "audio/webm", "x").status, 200);
  // The flags are set by hand to stand for work in progress. Done is taken back before busy is
  // set, so each 409 has a single cause.
  engine->captures["ending-capture"]->done = true;
  HttpResponse again = end("ending-capture");
  EXPECT_EQ(again.status, 409);
  EXPECT_EQ(again.body, "Marvolin is still working on this capture.\n");
  engine->captures["ending-capture"]->done = false;
  engine->captures["ending-capture"]->busy = true;
  EXPECT_EQ(end("ending-capture").status, 409);

  ASSERT_EQ(piece("stopped-capture", "audio", "audio/webm", "x").status, 200);
  // Held apart from the capture, so the job can still be read after the end request, whatever
  // happens to the entry in the map.
  JobPtr stopped = engine->captures["stopped-capture"]->job;
  stopped->run().cancel();
  HttpResponse gone = end("stopped-capture");
  EXPECT_EQ(gone.status, 410);
  EXPECT_EQ(gone.body, "This capture was stopped in Marvolin.\n");
  EXPECT_EQ(stopped->Status, "failed");
  EXPECT_EQ(stopped->Error, "Stopped in Marvolin. Choose Save as it plays again to capture this video.");
}

TEST_F(CaptureAssembly, ASingleTrackIsPlacedAsItCameWithoutFfmpeg) {
  // Points PATH at a folder that nothing creates, so no tool can be found and a finished job
  // proves that ffmpeg was not needed.
  SearchPath none(dir / "no-tools");
  struct Case {
    std::string id, track, mime, placed;
  };
  // The extension follows track and MIME type together. The codecs parameter does not matter, nor
  // does the case: Audio/MP4 still gives .m4a.
  const Case cases[] = {
      {"audio-capture", "audio", "audio/webm;codecs=opus", "Clip.webm"},
      {"stream-capture", "video", "video/mp2t", "Clip.ts"},
      {"m4a-capture", "audio", "Audio/MP4", "Clip.m4a"},
  };
  for (const auto& c : cases) {
    std::string body = "bytes of " + c.id;
    ASSERT_EQ(piece(c.id, c.track, c.mime, body).status, 200);
    // Taken before the end request, because the capture has left the map by the end of the test
    // while the job is still to be checked.
    JobPtr job = engine->captures[c.id]->job;
    HttpResponse res = end(c.id);
    EXPECT_EQ(res.status, 202) << c.id;
    EXPECT_THAT(res.headers,
                ::testing::Contains(std::pair<std::string, std::string>("Content-Type", "application/json")));
    EXPECT_EQ(res.body, "{\"ID\":\"" + job->ID + "\"}\n");
    // The 202 comes before the file is placed. Reading the job without this wait would race with
    // the assembly thread.
    settled();
    EXPECT_EQ(job->Status, "finished") << job->Error;
    EXPECT_EQ(job->Name, c.placed);
    // For the first case that is 22 bytes: 9 of "bytes of " and 13 of the id.
    EXPECT_EQ(job->Size, static_cast<std::int64_t>(body.size()));
    // A SHA-256 is 32 bytes, written as 64 hex digits.
    EXPECT_EQ(job->SHA256.size(), 64u);
    EXPECT_FALSE(job->active());
    EXPECT_EQ(*readFile(dir / c.placed), body) << "placed unchanged";
    EXPECT_FALSE(exists(engine->jobDir(job->ID)));
  }
  EXPECT_TRUE(engine->captures.empty());
}

TEST_F(CaptureAssembly, TwoTracksWithoutFfmpegAreDropped) {
  SearchPath none(dir / "no-tools");
  ASSERT_EQ(piece("two-tracks", "video", "video/webm", "v").status, 200);
  ASSERT_EQ(piece("two-tracks", "audio", "audio/webm", "a").status, 200);
  JobPtr job = engine->captures["two-tracks"]->job;
  // Refused within the request itself, so the job is read below without settled(). Unlike an empty
  // track, this ends the capture: the job fails and the sender must start over.
  HttpResponse res = end("two-tracks");
  EXPECT_EQ(res.status, 409);
  EXPECT_EQ(
      res.body,
      "Joining video and audio needs FFmpeg. Open Marvolin, Settings, Video tools, then send the capture "
      "again.\n");
  EXPECT_EQ(job->Status, "failed");
  EXPECT_EQ(job->Error, "Joining video and audio needs FFmpeg. See Settings, Video tools.");
  EXPECT_TRUE(engine->captures.empty());
}

TEST_F(CaptureAssembly, AJoinThatFfmpegRefusesFailsWithItsFirstWords) {
  // ffmpeg names the input it cannot read; a deep download folder makes that name run past what is shown.
  auto deep = openEngine(dir / std::string(150, 'd'));
  ASSERT_TRUE(deep);
  // Replaces the engine from SetUp; from here on engine->dir, and so downloads(), means the deep
  // folder.
  engine = std::move(*deep);
  // The types promise MP4 but the bodies are only repeated letters. The intake goes by the
  // announced type and accepts them, and only ffmpeg finds out.
  ASSERT_EQ(piece("bad-tracks", "video", "video/mp4; codecs=avc1.64001f", std::string(5000, 'v')).status,
            200);
  ASSERT_EQ(piece("bad-tracks", "audio", "audio/mp4; codecs=mp4a.40.2", std::string(5000, 'a')).status, 200);
  JobPtr job = engine->captures["bad-tracks"]->job;
  // Worked out ahead of the end request, since the expected message needs this path after the
  // folder is gone.
  std::string work = engine->jobDir(job->ID);
  ASSERT_EQ(end("bad-tracks").status, 202);
  settled();
  EXPECT_EQ(job->Status, "failed");
  // The video comes first in the message, and the text from ffmpeg is cut after 160 bytes. With
  // 150 letters in one folder name, the path uses up nearly all of that.
  EXPECT_EQ(job->Error, "Could not join the captured video and audio. The capture may be incomplete. " +
                            (work + "/video.part: Invalid data found when processing input").substr(0, 160));
  EXPECT_EQ(job->Phase, "");
  EXPECT_FALSE(job->active());
  EXPECT_FALSE(exists(work)) << "nothing half-joined is kept";
  EXPECT_TRUE(downloads().empty()) << "nor placed";
  EXPECT_TRUE(engine->captures.empty());
}

}  // namespace
}  // namespace marvolin
