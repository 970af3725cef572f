// The intake of capture pieces on an engine of its own, the pieces handed over as whole bodies.
#include "media/capture_intake.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <chrono>
#include <csignal>

#include "api/import_route.h"
#include "platform/file.h"
#include "tests/support/test_engine.h"

namespace marvolin {
namespace {

using test::TempDir;

// The defaults form a valid first piece of a video, so a test names only what it changes.
// Designated initializers must keep the order of these fields.
struct Piece {
  std::string track = "video";
  std::string mime = "video/webm; codecs=vp9";
  // Offset and total are text, as the intake receives them, so that malformed and overflowing
  // numbers can be sent as well.
  std::string offset = "0";
  // Empty means that no total was announced.
  std::string total;
  std::string name = "Clip";
  std::string body;
};

// Gives each test an engine whose clock stands still until the test moves it, so time limits can
// be checked without waiting.
class CaptureIntake : public ::testing::Test {
 protected:
  void SetUp() override {
    engine = test::openTestEngine(dir);
    ASSERT_TRUE(engine);
    // Reads the member at each call, so a later change of clock is seen by the engine at once.
    engine->now = [this] { return clock; };
  }

  HttpResponse send(const std::string& id, const Piece& p) {
    WholePieceBody body(p.body);
    HttpResponse res;
    answerCapture(res, receive(*engine, body, id, {p.track, p.mime, p.offset, p.total, p.name}));
    return res;
  }

  // Looks up with find, because operator[] would add an empty entry and so change the number of
  // captures. An unknown id gives null, so callers that dereference the result must know it is
  // there.
  std::shared_ptr<Capture> capture(const std::string& id) {
    auto found = engine->captures.find(id);
    return found == engine->captures.end() ? nullptr : found->second;
  }

  TempDir dir;
  std::unique_ptr<Engine> engine;
  WallClock::time_point clock = WallClock::now();
};

TEST_F(CaptureIntake, FirstPieceMakesARunningVideoJob) {
  HttpResponse res = send("capture-1", {.total = "5000", .name = "My video", .body = std::string(1000, 'v')});
  EXPECT_EQ(res.status, 200);
  EXPECT_EQ(res.body, "{\"Size\":1000}\n");
  // Stops the test here if there is no job, as front() on an empty list is undefined.
  ASSERT_EQ(engine->state.Jobs.size(), 1u);
  const Job& job = *engine->state.Jobs.front();
  EXPECT_EQ(job.ID.size(), 24u);
  EXPECT_EQ(job.Name, "My video");
  EXPECT_EQ(job.Mode, "video");
  EXPECT_EQ(job.Host, "Chrome");
  EXPECT_EQ(job.Quality, "best");
  EXPECT_EQ(job.Status, "running");
  EXPECT_EQ(job.Phase, "Receiving from Chrome");
  EXPECT_EQ(job.Source, "Chrome capture");
  EXPECT_EQ(job.Protocol, "Chrome");
  EXPECT_EQ(job.URL, "");
  // Size is the announced total and Done the bytes received so far, here 1000 of 5000.
  EXPECT_EQ(job.Size, 5000);
  EXPECT_EQ(job.Done, 1000);
  EXPECT_TRUE(job.active()) << "counted as an active job";
  EXPECT_EQ(*readFile(engine->jobDir(job.ID) + "/video.part"), std::string(1000, 'v'));
  EXPECT_TRUE(exists(engine->workDir() + "/state.json")) << "the new job was saved";
}

TEST_F(CaptureIntake, FirstPieceAtAnotherOffsetIsRefusedAndMakesNoJob) {
  // An unknown id may only begin at 0. At offset 5 the bytes before it are lost, so the sender is
  // told to start over and no job is left behind.
  HttpResponse res = send("capture-1", {.offset = "5", .body = "xx"});
  EXPECT_EQ(res.status, 410);
  EXPECT_EQ(res.body, "This capture is no longer in Marvolin. Send it again.\n");
  EXPECT_TRUE(engine->state.Jobs.empty());
  EXPECT_TRUE(engine->captures.empty());
}

TEST_F(CaptureIntake, PiecesOffTheStoredSizeAreAnsweredWithIt) {
  ASSERT_EQ(send("capture-1", {.body = std::string(1000, 'a')}).status, 200);
  // With 1000 bytes stored, 500 would overlap, 2000 would leave a gap and 0 would start again.
  // Each answer carries the stored size, from which the sender can go on.
  for (const char* offset : {"500", "2000", "0"}) {
    HttpResponse res = send("capture-1", {.offset = offset, .body = std::string(300, 'b')});
    EXPECT_EQ(res.status, 409) << offset;
    EXPECT_EQ(res.body, "{\"Size\":1000}\n");
  }
  const Job& job = *engine->state.Jobs.front();
  EXPECT_EQ(*readFile(engine->jobDir(job.ID) + "/video.part"), std::string(1000, 'a')) << "nothing written";
  // At the right offset an empty piece succeeds and changes nothing, so it can serve to ask for
  // the stored size.
  EXPECT_EQ(send("capture-1", {.offset = "1000", .body = ""}).body, "{\"Size\":1000}\n") << "an empty piece";
  EXPECT_EQ(send("capture-1", {.offset = "1000", .body = "cc"}).body, "{\"Size\":1002}\n");
  EXPECT_EQ(send("capture-1", {.track = "audio", .mime = "audio/webm", .body = "dd"}).body, "{\"Size\":2}\n")
      << "each track counts its own bytes";
  // Done adds up the tracks: 1002 bytes of video and 2 of audio.
  EXPECT_EQ(job.Done, 1004);
}

TEST_F(CaptureIntake, RefusedParameters) {
  // One byte is stored first, so a piece at offset 1 is in the right place and can be refused only
  // for the parameter under test.
  ASSERT_EQ(send("capture-1", {.body = "a"}).status, 200);
  struct Case {
    const char* what;
    Piece piece;
    int status;
    const char* body;
  };
  const char* tooLarge = "Captures larger than 20 GB are not supported.\n";
  // The limit is 20 * 1024^3 = 21474836480, so the total in the table is one byte over. A number
  // beyond 64 bits is answered by its meaning: as an offset it is invalid, as a total it is too
  // large.
  const Case cases[] = {
      {"no track", {.track = ""}, 400, "Track must be video or audio.\n"},
      {"other track", {.track = "subtitles"}, 400, "Track must be video or audio.\n"},
      {"track in capitals", {.track = "Video"}, 400, "Track must be video or audio.\n"},
      {"matroska",
       {.mime = "video/x-matroska"},
       415,
       "This player uses a media format Marvolin cannot save yet.\n"},
      {"tab",
       {.mime = "video/webm;\tcodecs=vp9"},
       415,
       "This player uses a media format Marvolin cannot save yet.\n"},
      {"no offset", {.offset = ""}, 400, "Invalid offset.\n"},
      {"negative offset", {.offset = "-1"}, 400, "Invalid offset.\n"},
      {"offset text", {.offset = "1x"}, 400, "Invalid offset.\n"},
      {"offset beyond 64 bits", {.offset = "99999999999999999999"}, 400, "Invalid offset.\n"},
      {"negative total", {.offset = "1", .total = "-5"}, 413, tooLarge},
      {"total over 20 GiB", {.offset = "1", .total = "21474836481"}, 413, tooLarge},
      {"total beyond 64 bits", {.offset = "1", .total = "99999999999999999999"}, 413, tooLarge},
      {"format changed",
       {.mime = "video/webm; codecs=vp8", .offset = "1"},
       400,
       "The track format changed during the upload. Send the capture again.\n"},
  };
  for (const auto& c : cases) {
    HttpResponse res = send("capture-1", c.piece);
    EXPECT_EQ(res.status, c.status) << c.what;
    EXPECT_EQ(res.body, c.body) << c.what;
  }
  const Job& job = *engine->state.Jobs.front();
  EXPECT_EQ(job.Status, "running") << "refusals leave the capture alone";
  EXPECT_EQ(job.Done, 1);
  // An unreadable total is ignored, while an offset such as 1x is refused: the offset decides
  // where bytes go, the total only what size is shown.
  EXPECT_EQ(send("capture-1", {.offset = "1", .total = "20x", .body = "b"}).status, 200)
      << "unreadable total";
  // Exactly the limit is still allowed. The offset is 2 because the piece before it was stored.
  EXPECT_EQ(send("capture-1", {.offset = "2", .total = "21474836480", .body = "c"}).status, 200) << "20 GiB";
}

TEST_F(CaptureIntake, SizeFollowsTheTotalOnlyWhenOneWasGiven) {
  ASSERT_EQ(send("capture-1", {.body = std::string(300, 'a')}).status, 200);
  EXPECT_EQ(engine->state.Jobs.front()->Size, 0) << "no total, no size";
  // New jobs go to the front of the list, so front() now means the job of capture-2. Its 300 bytes
  // are past the announced 100, and the size follows the bytes.
  ASSERT_EQ(send("capture-2", {.total = "100", .body = std::string(300, 'a')}).status, 200);
  EXPECT_EQ(engine->state.Jobs.front()->Size, 300) << "grows with the bytes past a total";
  // The new total of 200 is below the 301 bytes now stored, so the stored bytes win again.
  ASSERT_EQ(send("capture-2", {.offset = "300", .total = "200", .body = "b"}).status, 200);
  EXPECT_EQ(engine->state.Jobs.front()->Size, 301) << "a smaller total never shrinks it";
}

TEST_F(CaptureIntake, NamesOfTheJob) {
  struct Case {
    std::string sent;
    std::string name;
  };
  // Names become file names: outer spaces go, the colon and the slash turn into underscores, and
  // con, a reserved device name on Windows, gets one in front. Where only dots and spaces were
  // sent, the default name is used.
  const Case cases[] = {
      {"", "Video from Chrome"},
      {"  . . ", "Video from Chrome"},
      {" Talk: part 1/2 ", "Talk_ part 1_2"},
      {"con", "_con"},
  };
  int n = 0;
  for (const auto& c : cases) {
    // A fresh id for each case, since a name counts only with the first piece of a capture.
    std::string id = "capture-" + std::to_string(++n);
    ASSERT_EQ(send(id, {.name = c.sent, .body = "x"}).status, 200);
    EXPECT_EQ(capture(id)->job->Name, c.name) << c.sent;
    capture(id)->done = true;  // out of the way of the limit of captures at once
  }
  ASSERT_EQ(send("capture-long", {.name = std::string(500, 'n'), .body = "x"}).status, 200);
  // The limit is 150 bytes, not letters, as the next case shows.
  EXPECT_EQ(capture("capture-long")->job->Name, std::string(150, 'n'));
  capture("capture-long")->done = true;
  std::string letters;
  for (int i = 0; i < 100; ++i) letters += "\xc3\xa9";  // 200 bytes of two-byte letters
  ASSERT_EQ(send("capture-letters", {.name = "a" + letters, .body = "x"}).status, 200);
  // One byte for the a and 74 whole letters make 149 bytes. The 150th would be the first half of
  // the next letter, so it is left out.
  EXPECT_EQ(capture("capture-letters")->job->Name, "a" + letters.substr(0, 148))
      << "no letter is cut in half";
  ASSERT_EQ(send("capture-letters", {.offset = "1", .name = "Other", .body = "x"}).status, 200);
  EXPECT_EQ(capture("capture-letters")->name, "a" + letters.substr(0, 148))
      << "only the first piece names it";
}

TEST_F(CaptureIntake, AFifthCaptureWaitsUntilOneIsDone) {
  for (int i = 1; i <= 4; ++i) ASSERT_EQ(send("capture-" + std::to_string(i), {.body = "x"}).status, 200);
  HttpResponse res = send("capture-5", {.body = "x"});
  EXPECT_EQ(res.status, 429);
  EXPECT_EQ(res.body,
            "Marvolin is already receiving several videos from Chrome. Try again when they finish.\n");
  // The refused fifth capture left no job behind.
  EXPECT_EQ(engine->state.Jobs.size(), 4u);
  // Only captures that are not done count towards the limit of four, so this one frees its place
  // while its entry is still in the map.
  capture("capture-2")->done = true;
  EXPECT_EQ(send("capture-5", {.body = "x"}).status, 200);
}

TEST_F(CaptureIntake, APieceInFlightOrAnEndingCaptureTakesNoOther) {
  ASSERT_EQ(send("capture-1", {.body = "x"}).status, 200);
  // The pointers stay valid after the temporary shared_ptr is gone because the map keeps the
  // capture alive. Each flag is tried alone, with a piece at the right offset, so nothing else can
  // cause the 409.
  for (bool* flag : {&capture("capture-1")->busy, &capture("capture-1")->done}) {
    *flag = true;
    HttpResponse res = send("capture-1", {.offset = "1", .body = "y"});
    EXPECT_EQ(res.status, 409);
    EXPECT_EQ(res.body, "Marvolin is still working on this capture.\n");
    *flag = false;
  }
}

TEST_F(CaptureIntake, AStoppedCaptureIsDroppedByItsNextPiece) {
  ASSERT_EQ(send("capture-1", {.body = "x"}).status, 200);
  JobPtr job = engine->state.Jobs.front();
  job->Status = "pausing";  // as the pause action leaves it
  // Cancelling does not remove the capture at once; the next piece finds the run cancelled, fails
  // the job and cleans up.
  job->run().cancel();
  HttpResponse res = send("capture-1", {.offset = "1", .body = "y"});
  EXPECT_EQ(res.status, 410);
  EXPECT_EQ(res.body, "This capture was stopped in Marvolin.\n");
  EXPECT_EQ(job->Status, "failed");
  EXPECT_EQ(job->Error, "Stopped in Marvolin. Choose Save as it plays again to capture this video.");
  EXPECT_EQ(job->Phase, "");
  EXPECT_GT(job->Ended, 0);
  EXPECT_FALSE(job->active());
  EXPECT_FALSE(exists(engine->jobDir(job->ID)));
  EXPECT_TRUE(engine->captures.empty());
  // The id is now unknown, so this piece counts as a first one at offset 1 and gets the 410 for
  // that.
  EXPECT_EQ(send("capture-1", {.offset = "1", .body = "y"}).status, 410) << "gone for good";
}

TEST_F(CaptureIntake, APiecePastTwentyGibibytesDropsTheCapture) {
  ASSERT_EQ(send("capture-1", {.track = "audio", .mime = "audio/webm", .body = "x"}).status, 200);
  // Sets the counter instead of sending 20 GiB. The 100 bytes of video then bring the sum to 90
  // over the limit although neither track is over it alone, so the tracks must be counted
  // together.
  capture("capture-1")->tracks["audio"].size = captureMaxBytes - 10;  // as if nearly all had come
  HttpResponse res = send("capture-1", {.body = std::string(100, 'v')});
  EXPECT_EQ(res.status, 413);
  EXPECT_EQ(res.body, "Captures larger than 20 GB are not supported.\n");
  const Job& job = *engine->state.Jobs.front();
  // An announced total over the limit is only refused and the capture goes on, but bytes that
  // really pass it end the capture.
  EXPECT_EQ(job.Status, "failed");
  EXPECT_EQ(job.Error, "The capture is larger than 20 GB, which Marvolin does not accept from Chrome.");
  EXPECT_TRUE(engine->captures.empty());
}

// A file size limit stands in for a full disk: writes past it fail as they would on a full disk.
class FileSizeLimit {
 public:
  // By default SIGXFSZ ends the process. Ignored, it lets the write fail with an error that the
  // intake can handle. The limit holds for all files this process writes, so it should cover as
  // little of a test as possible.
  explicit FileSizeLimit(rlim_t bytes) {
    ::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    // Only the soft limit is lowered. The hard limit stays as it was, so the destructor can raise
    // the soft one again without special rights.
    rlimit limited = saved_;
    limited.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limited);
  }
  ~FileSizeLimit() { ::setrlimit(RLIMIT_FSIZE, &saved_); }

 private:
  rlimit saved_{};
};

TEST_F(CaptureIntake, AFullDiskKeepsTheBytesStoredAndTheNextPieceGoesOnFromThere) {
  // Makes the capture and its job before the limit is in force, so that only the writing of the
  // large piece runs into it.
  ASSERT_EQ(send("capture-1", {.body = ""}).status, 200);
  // Different letters before and after the first MiB show in the file which part was kept.
  std::string body = std::string(1024 * 1024, 'a') + std::string(2 * 1024 * 1024, 'b');
  HttpResponse res;
  {
    // The limit of 1.5 MiB falls inside the b part: the first MiB fits, and the next can be
    // written only in part.
    FileSizeLimit full(1024 * 1024 + 512 * 1024);
    res = send("capture-1", {.body = body});
  }
  EXPECT_EQ(res.status, 400);
  EXPECT_EQ(res.body, "The upload was interrupted after 1048576 bytes. Retry.\n");
  const Job& job = *engine->state.Jobs.front();
  EXPECT_EQ(job.Status, "running");
  // Counts the first MiB only (1024 * 1024 = 1048576). Bytes of the b part that reached the file
  // are not counted, and the answer names the same number as the place to go on from.
  EXPECT_EQ(job.Done, 1048576);
  // Goes on at the reported size, with the limit lifted at the end of the block above. One more
  // byte makes 1048577.
  EXPECT_EQ(send("capture-1", {.offset = "1048576", .body = "c"}).body, "{\"Size\":1048577}\n");
  EXPECT_EQ(*readFile(engine->jobDir(job.ID) + "/video.part"), std::string(1024 * 1024, 'a') + "c")
      << "what the failed write left beyond the stored bytes is gone";
}

TEST_F(CaptureIntake, TheSweepDropsStoppedAndSilentCaptures) {
  ASSERT_EQ(send("quiet-capture", {.body = "x"}).status, 200);
  ASSERT_EQ(send("slow-capture", {.body = "x"}).status, 200);
  ASSERT_EQ(send("stopped-capture", {.body = "x"}).status, 200);
  // The jobs are held here because the sweep takes their captures out of the map, after which
  // capture() would give null.
  JobPtr quiet = capture("quiet-capture")->job, stopped = capture("stopped-capture")->job;
  capture("slow-capture")->busy = true;  // a slow piece in flight
  stopped->run().cancel();
  // Exactly 15 minutes: the cancelled capture goes whatever its age, while the quiet one is still
  // within the limit.
  clock += std::chrono::minutes(15);
  {
    // sweepCaptures is called with the engine's mutex already held. The block releases it before
    // the checks.
    std::lock_guard lk(engine->mu);
    sweepCaptures(*engine);
  }
  EXPECT_EQ(stopped->Error, "Stopped in Marvolin. Choose Save as it plays again to capture this video.");
  EXPECT_EQ(quiet->Status, "running") << "15 minutes are not yet too long";
  // At 15 minutes and 1 second the quiet capture is over the limit. The slow one has been silent
  // as long, and only its busy flag keeps it.
  clock += std::chrono::seconds(1);
  {
    std::lock_guard lk(engine->mu);
    sweepCaptures(*engine);
  }
  EXPECT_EQ(quiet->Status, "failed");
  EXPECT_EQ(quiet->Error, "Chrome stopped sending this video. Choose Save as it plays again.");
  EXPECT_FALSE(exists(engine->jobDir(quiet->ID)));
  ASSERT_EQ(engine->captures.size(), 1u);
  EXPECT_TRUE(capture("slow-capture")) << "a capture with a piece in flight stays";
}

}  // namespace
}  // namespace marvolin
