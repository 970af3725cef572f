// The download driver and finishing against the test origin: each way a server can answer, the
// sentence the user then sees, and what is left on disk.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <thread>

#include "base/text.h"
#include "platform/crypto.h"
#include "platform/file.h"
#include "platform/placed_mode.h"
#include "tests/transfer/engine_fixture.h"
#include "transfer/download.h"
#include "transfer/errors.h"

namespace marvolin::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// A redirect chain that is too long, a private address and a refused loopback name all end in this
// one sentence, so a test knows which of them it caused only from its own setup.
const std::string kConnectionFailed =
    "Connection failed. Check the URL, network or TLS certificate and retry.";
const std::string kWebPage =
    "This link opens a web page. Use Video mode for a supported page or paste a direct file link.";

// The digest arrives as raw bytes; viewing the 32 of them as characters lets hexLower turn them
// into the 64 digits that the job's SHA256 field is compared with.
std::string hexDigest(std::string_view data) {
  auto out = sha256Of(data);
  return hexLower(std::string_view(reinterpret_cast<const char*>(out.data()), out.size()));
}

// A file that cannot be opened reads as an empty string, so a missing download shows up as a
// failed comparison and not as an exception.
std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every job from the fixture has the same ID, so two jobs in one test share a work folder and
// differ only in their own fields.
class DownloadTest : public EngineFixture {
 protected:
  // Without a context of its own a run gets a fresh one that nobody stops, so it ends only by
  // finishing or failing.
  Result<> run(const JobPtr& j, const Context& ctx = Context()) { return download(*engine, ctx, j, 8); }
  // Ask for this path after the run: finishing may change both Dir and Name, for example to
  // "report (2).pdf" when the first name is taken.
  std::string placed(const JobPtr& j) { return j->Dir.str() + "/" + j->Name; }
  std::string payload(const JobPtr& j) { return payloadPath(*engine, *j); }
};

// A fresh download's first request asks for the first 2 MiB: a smaller file comes whole in its
// answer, a larger one goes on in ranges or, without them, in a plain request.
TEST_F(DownloadTest, EachKindOfServerGivesTheWholeFile) {
  // The large size is 3145745 bytes, more than the 2097152 of the first request, so a second
  // request is needed where ranges work. The small size, 700001, fits in the first answer.
  const std::string large = content(3 * 1048576 + 17), small = content(700001);
  struct Case {
    std::string path;
    Route route;
    const std::string* data;
    int requests;        // requests the origin saw; 0 for more than one
    bool validator;      // the job keeps the validator (ranged records)
  };
  // Only the strong tag and the readable date count as validators the job can keep. The weak tag
  // comes with "soon", which is no date, so nothing usable is left. The last stamp is in the old
  // RFC 850 form, which must be understood as well.
  const Route noRanges{.ranges = false}, noValidator{.validator = Validator::none},
      weak{.validator = Validator::weak, .lastModified = "soon"}, strong{},
      stamp{.validator = Validator::lastModified, .lastModified = "Sunday, 06-Nov-94 08:49:37 GMT"};
  // A large file without ranges takes one request, because the answer to the ranged request is
  // already the whole file. Without a usable validator it takes two: the ranged one, then a plain
  // one for everything, since parts could not be tied to one version.
  for (Case c : {Case{"/no-ranges", noRanges, &large, 1, false}, Case{"/no-validator", noValidator, &large, 2, false},
                 Case{"/weak", weak, &large, 2, false}, Case{"/strong", strong, &large, 0, true},
                 Case{"/stamp", stamp, &large, 0, true}, Case{"/small-no-ranges", noRanges, &small, 1, false},
                 Case{"/small-no-validator", noValidator, &small, 1, false},
                 Case{"/small-weak", weak, &small, 1, false}, Case{"/small-strong", strong, &small, 1, true},
                 Case{"/small-stamp", stamp, &small, 1, true}}) {
    const std::string& data = *c.data;
    // The case is a copy, so the body can be put into its route here without touching the shared
    // route objects above.
    c.route.body = data;
    origin.serve(c.path, c.route);
    auto j = job(c.path);
    auto r = run(j);
    ASSERT_TRUE(r) << c.path << ": " << r.error().text();
    EXPECT_EQ(readAll(placed(j)), data) << c.path;
    EXPECT_EQ(j->SHA256, hexDigest(data)) << c.path;
    EXPECT_EQ(j->Size, static_cast<std::int64_t>(data.size()));
    EXPECT_EQ(j->Done, j->Size);
    EXPECT_EQ(j->Protocol, "HTTP/1.1");
    EXPECT_EQ(j->Validator.empty(), !c.validator) << c.path;
    EXPECT_TRUE(fs::exists(engine->jobDir(j->ID))) << c.path << ": kept until the finished record is saved";
    auto seen = origin.seen(c.path);
    EXPECT_EQ(seen.front().range, "bytes=0-2097151") << c.path;
    // Ranged downloads may split the file differently from run to run, so only "more than one" is
    // checked, and that the last request names the kept validator in If-Range.
    if (c.requests == 0) {
      EXPECT_GT(seen.size(), 1u);
      EXPECT_EQ(seen.back().ifRange, j->Validator);
    } else {
      EXPECT_EQ(static_cast<int>(seen.size()), c.requests) << c.path;
      // With two requests the last one must carry no Range header at all; with one, the last is
      // also the first and still shows the opening 2 MiB range.
      EXPECT_EQ(seen.back().range, c.requests == 2 ? "" : "bytes=0-2097151");
      EXPECT_EQ(j->Phase, "Computing SHA-256");
      EXPECT_EQ(j->Target, 1);
    }
  }
}

// A small file's first answer that breaks off is a stream that failed: a range request of the
// same version fetches the rest, and the file is hashed whole.
TEST_F(DownloadTest, AFirstAnswerThatBreaksOffIsFinishedInRanges) {
  const std::string data = content(900000);
  // The fault happens once: the first answer is cut after 300000 of 900000 bytes, and later
  // requests are served normally.
  origin.serve("/cut", Route{.body = data, .resetAfter = 300000, .faultTimes = 1});
  auto j = job("/cut");
  auto r = run(j);
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(readAll(placed(j)), data);
  EXPECT_EQ(j->SHA256, hexDigest(data));
  auto seen = origin.seen("/cut");
  ASSERT_GE(seen.size(), 2u);
  EXPECT_EQ(seen.front().range, "bytes=0-2097151");
  // The bytes run from 0 to 899999, so this range would mean that the 300000 bytes already
  // received were asked for again.
  EXPECT_NE(seen.back().range, "bytes=0-899999") << "only what was missing";
  EXPECT_EQ(seen.back().ifRange, j->Validator);
}

// Finishing must neither overwrite a file that is already there nor fail because of it: it picks
// the next free name and records it in the job.
TEST_F(DownloadTest, FinishedFileIsVerifiedAndPlacedUnderAFreeName) {
  mode_t savedMask = ::umask(022);  // the placed file is then readable by all: 0644
  const std::string data = content(100000);
  origin.serve("/report.pdf", Route{.body = data});
  std::ofstream(engine->dir + "/report.pdf") << "someone else's";
  auto j = job("/report.pdf", "report.pdf");
  ASSERT_TRUE(run(j));
  EXPECT_EQ(j->Name, "report (2).pdf");
  EXPECT_EQ(j->Dir, engine->dir);
  // The download returns with the job still verifying; moving it on to its final state is left to
  // the caller.
  EXPECT_EQ(j->Status, "verifying");
  EXPECT_EQ(j->SHA256.size(), 64u);
  EXPECT_EQ(readAll(placed(j)), data);
  EXPECT_EQ(readAll(engine->dir + "/report.pdf"), "someone else's");
  // The run must have let go of its work file by now, as the finished file stands under its final
  // name.
  EXPECT_FALSE(j->run().file);
  struct stat st{};
  ::stat(placed(j).c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  ::umask(savedMask);
}

TEST_F(DownloadTest, ExpectedChecksumDecides) {
  const std::string data = "hello\n";
  // This is the SHA-256 of the six bytes "hello\n", newline included; changing the body above
  // means changing the digest as well.
  const std::string digest = "5891b5b522d5df086d0ff0b110fbd9d21bb4fc7163af34d08286a2e846f6be03";
  origin.serve("/hello.txt", Route{.body = data});
  auto good = job("/hello.txt", "hello.txt");
  good->Expect = digest;
  engine->state.SkipVerify = true;  // an expected checksum is checked all the same
  ASSERT_TRUE(run(good));
  EXPECT_EQ(good->SHA256, digest);

  auto bad = job("/hello.txt", "hello.txt");
  bad->Expect = std::string(64, '0');
  auto r = run(bad);
  ASSERT_FALSE(r);
  EXPECT_EQ(
      r.error().text(),
      "The file does not match the expected SHA-256 checksum. It was discarded. Check the checksum and the "
      "mirrors, then retry.");
  // A mismatch clears the work file together with Done, Validator and Parts. If one of them
  // stayed, a retry could resume from bytes that have already failed the check.
  EXPECT_FALSE(fs::exists(payload(bad)));
  EXPECT_EQ(bad->Done, 0);
  EXPECT_TRUE(bad->Validator.empty());
  EXPECT_TRUE(bad->Parts.empty());
}

// The first request of an empty file is answered 416 with the total length 0 (RFC 9110).
TEST_F(DownloadTest, AnEmptyFileIsDownloadedAndVerified) {
  // The SHA-256 of zero bytes. It serves as expected checksum and as result, so the empty file
  // goes through the same check as any other.
  const std::string nothing = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
  origin.serve("/empty.txt", Route{.body = ""});
  auto j = job("/empty.txt", "empty.txt");
  j->Expect = nothing;
  auto r = run(j);
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(j->SHA256, nothing);
  EXPECT_EQ(j->Size, 0);
  EXPECT_EQ(j->Done, 0);
  EXPECT_TRUE(fs::exists(placed(j)));
  EXPECT_EQ(fs::file_size(placed(j)), 0u);
  // The size is unknown beforehand, so an empty file is asked for like every fresh download, with
  // a range that no byte of it can satisfy.
  EXPECT_EQ(origin.seen("/empty.txt").front().range, "bytes=0-2097151");
}

TEST_F(DownloadTest, SkippedVerificationOnlySaves) {
  origin.serve("/f", Route{.body = "abc"});
  engine->state.SkipVerify = true;
  auto j = job("/f");
  // A marker that no hash could produce: if the file were hashed in spite of the setting, this
  // value would be replaced.
  j->SHA256 = "earlier";
  ASSERT_TRUE(run(j));
  EXPECT_EQ(j->Phase, "Saving");
  EXPECT_EQ(j->SHA256, "earlier");
  EXPECT_EQ(j->Size, 3);
}

// A rename cannot cross file systems, so finishing has to copy the data, and the copy must end up
// with the same content, mode and name as a renamed file would.
TEST_F(DownloadTest, PlacementOnAnotherFileSystemIsACopy) {
  struct stat work{}, shm{};
  // Different device numbers prove that the two folders lie on different file systems. Where they
  // match, a rename would work and the copy would not be tested, so the test is skipped.
  if (::stat("/dev/shm", &shm) != 0 || ::stat(engine->dir.c_str(), &work) != 0 || work.st_dev == shm.st_dev)
    GTEST_SKIP() << "no second file system";
  TempDir elsewhere("/dev/shm");
  engine->state.Folder = elsewhere.path();
  const std::string data = content(3 * 1048576);
  origin.serve("/big.bin", Route{.body = data});
  auto j = job("/big.bin", "big.bin");
  ASSERT_TRUE(run(j));
  EXPECT_EQ(j->Dir, elsewhere.path());
  EXPECT_EQ(readAll(elsewhere / "big.bin"), data);
  struct stat st{};
  ::stat((elsewhere / "big.bin").c_str(), &st);
  // A copy is a newly created file, so its permissions have to be set to the placed mode; they do
  // not come along with the data.
  EXPECT_EQ(st.st_mode & 0777, placedMode());
  EXPECT_TRUE(fs::exists(engine->jobDir(j->ID))) << "kept until the finished record is saved";
  EXPECT_TRUE(sameFile(elsewhere / (".vorn-" + j->ID), elsewhere / "big.bin"))
      << "the copy keeps a name the job knows until its record is saved";
}

TEST_F(DownloadTest, WebPagesAreRefusedUnlessMeantAsFiles) {
  origin.serve("/page", Route{.body = "<html></html>", .contentType = "text/html"});
  origin.serve("/saved", Route{.body = "<html></html>", .contentType = "text/html; charset=utf-8",
                               .disposition = "attachment; filename=x.html"});
  // The same route is refused under the default name file.bin and accepted under page.html, so the
  // name the job asks for decides whether HTML is wanted. An attachment disposition also makes it
  // a file, whatever the type says.
  auto page = job("/page");
  auto r = run(page);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), kWebPage);
  EXPECT_TRUE(run(job("/page", "page.html")));
  auto saved = job("/saved");
  ASSERT_TRUE(run(saved));
  EXPECT_EQ(saved->Name, "x.html");

  // A media track (not direct) is a file whatever its type, and keeps its name.
  auto track = job("/page", "track");
  // One attempt is called directly, without the finishing step, so the bytes are still in the work
  // file and are read from there.
  ASSERT_TRUE(downloadAttempt(*engine, Context(), track, 1, false, payload(track), false));
  EXPECT_EQ(track->Name, "track");
  EXPECT_EQ(readAll(payload(track)), "<html></html>");
}

TEST_F(DownloadTest, ServerNamesAreCleaned) {
  struct Case {
    std::string disposition, name;
  };
  int n = 0;
  // In the first case the leading dots go and the slash and colon become underscores, so the name
  // cannot leave the folder. In the second, %E2%82%AC is the euro sign in UTF-8. The third shows
  // filename* winning over filename, and the last, with its open quote, leaves the job's own name
  // in place.
  for (const Case& c : {Case{"attachment; filename=\"../a:b.txt\"", "_a_b.txt"},
                        Case{"attachment; filename*=UTF-8''%E2%82%AC%20rates.txt", "\u20ac rates.txt"},
                        Case{"attachment; filename=plain.txt; filename*=UTF-8''better.txt", "better.txt"},
                        Case{"attachment; filename=\"unclosed", "file.bin"}}) {
    std::string path = "/named" + std::to_string(++n);
    origin.serve(path, Route{.body = "x", .disposition = c.disposition});
    auto j = job(path);
    ASSERT_TRUE(run(j)) << c.disposition;
    EXPECT_EQ(j->Name, c.name) << c.disposition;
  }
}

TEST_F(DownloadTest, FailuresReachTheUserAsSentences) {
  // The server promises 1000 bytes and sends 100 fewer, hence the 900 expected in the work file
  // below.
  origin.serve("/short", Route{.body = content(1000), .ranges = false, .shortBy = 100});
  origin.serve("/busy", Route{.busy = 503, .retryAfter = "120"});
  origin.serve("/ok", Route{.body = "fine"});
  // These two chains stand on either side of the redirect limit: eight hops are followed, nine are
  // refused.
  origin.redirectChain("/eight", 8, "/ok");
  origin.redirectChain("/nine", 9, "/ok");
  struct Case {
    std::string url;
    std::string prefix;  // the start of the sentence; "" for success
    std::int64_t kept = -1;  // bytes left in the work file, when that matters
  };
  for (const Case& c : {Case{origin.url("/short"), "unexpected EOF", 900},
                        Case{origin.url("/busy"), "HTTP 503. Source is busy. Retry after "},
                        Case{origin.url("/eight/8"), ""},
                        Case{origin.url("/nine/9"), kConnectionFailed},
                        Case{"http://192.168.1.10/file.bin", kConnectionFailed}}) {
    auto j = job("/ok");
    j->URL = c.url;
    auto r = run(j);
    if (c.prefix.empty()) {
      EXPECT_TRUE(r) << c.url << ": " << r.error().text();
    } else {
      ASSERT_FALSE(r) << c.url;
      // Only the start is compared, because the sentence for a busy source goes on with a time
      // that differs from run to run.
      EXPECT_TRUE(r.error().text().starts_with(c.prefix)) << c.url << ": " << r.error().text();
    }
    // What arrived stays on disk; the next run starts from zero.
    if (c.kept >= 0) {
      EXPECT_EQ(static_cast<std::int64_t>(fs::file_size(payload(j))), c.kept);
    }
  }
}

TEST_F(DownloadTest, LoopbackNamesAreRefusedWithoutTheSwitch) {
  // The fixture's client admits loopback; this one does not, and nothing else about the engine
  // changes.
  engine->client = std::make_shared<HttpClient>(ClientOptions{DialPolicy{false}, redirects});
  origin.serve("/ok", Route{.body = "fine"});
  auto j = job("/ok");
  j->URL = origin.urlAt("localhost", "/ok");
  auto r = run(j);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), kConnectionFailed);
  // The refusal must come before any request, so the origin has seen none.
  EXPECT_EQ(origin.requests("/ok"), 0);
}

TEST_F(DownloadTest, ASilentSourceStalls) {
  origin.serve("/stall", Route{.body = content(1000000), .ranges = false, .stallAfter = 5000});
  auto j = job("/stall");
  auto r = run(j);
  ASSERT_FALSE(r);
  EXPECT_TRUE(is(r.error(), errStalled));
  EXPECT_EQ(r.error().text(), "Source stopped sending data. Retry to resume.");
  // The bytes that came before the silence stay counted, which is what lets a retry resume.
  EXPECT_EQ(j->Done, 5000);
}

TEST_F(DownloadTest, PauseEndsAStalledOrRunningAttemptAndKeepsTheWorkFile) {
  origin.serve("/stall", Route{.body = content(1000000), .ranges = false, .stallAfter = 5000});
  origin.serve("/slow", Route{.body = content(1000000), .ranges = false, .throttle = 50000});
  for (const std::string path : {"/stall", "/slow"}) {
    auto j = job(path);
    Context ctx;
    // Paused once the stalled source has sent all it will, or once the slow one has sent some.
    std::int64_t sent = path == "/stall" ? 5000 : 1;
    // The pauser looks at the job under the engine lock while the run is writing to it. Should the
    // wait time out after 30 seconds, it stops the context all the same, so the run cannot hang.
    std::thread pauser([&] {
      waitFor(j, [&](const Job& job) { return job.Done >= sent; });
      ctx.stop();
    });
    auto r = run(j, ctx);
    // Joined before the checks: a failing ASSERT leaves the function, and destroying a thread that
    // is still joinable ends the program.
    pauser.join();
    ASSERT_FALSE(r) << path;
    // A pause must not be reported as a stall, even for the source that has gone silent.
    EXPECT_FALSE(is(r.error(), errStalled)) << path;
    EXPECT_GT(j->Done, 0) << path;
    // The counter and the file must agree, or a resume would skip bytes or fetch them twice.
    EXPECT_EQ(static_cast<std::int64_t>(fs::file_size(payload(j))), j->Done) << path;
    EXPECT_FALSE(j->run().file);
  }
}

TEST_F(DownloadTest, RangesThatStopMidwayStartOverAsOneStream) {
  const std::string data = content(4 * 1048576);
  // At 4 MiB the file is twice the first request, so the download depends on further ranges, which
  // this route stops honouring.
  origin.serve("/flaky", Route{.body = data, .fullAfter = 1});
  auto j = job("/flaky");
  auto r = run(j);
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(readAll(placed(j)), data);
  // The job is back to a single stream after giving up its ranges.
  EXPECT_EQ(j->Target, 1);
  // The one stream asks for the whole file. A range request of the given-up run may still reach
  // the origin after it on a loaded machine, so the order is not checked.
  auto seen = origin.seen("/flaky");
  EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [](const Seen& s) { return s.range.empty(); }));
}

TEST_F(DownloadTest, ResumesOnlyTheSameVersion) {
  const std::string data = content(4 * 1048576);
  // The faults hold the first run up after its first bytes, which gives the pauser time to stop it
  // before the file is complete.
  origin.serve("/v", Route{.body = data, .stallAfter = 300000, .faultTimes = 3});
  auto j = job("/v");
  Context first;
  std::thread pauser([&] {
    waitFor(j, [](const Job& job) { return job.Done > 0; });
    first.stop();
  });
  ASSERT_FALSE(run(j, first));
  pauser.join();
  std::int64_t kept = j->Done;
  ASSERT_GT(kept, 0);
  // The parts record which bytes are already on disk; without them the second run would have
  // nothing to resume from.
  ASSERT_FALSE(j->Parts.empty());

  // Same version: the second run asks only for what is missing.
  ASSERT_TRUE(run(j));
  EXPECT_EQ(readAll(placed(j)), data);
  std::int64_t asked = 0;
  // Counts the requests tied to a validator and leaves out those for the single byte 0.
  for (const auto& s : origin.seen("/v"))
    if (s.range != "bytes=0-0" && !s.ifRange.empty()) asked++;
  EXPECT_GT(asked, 0);

  // Another version: the old bytes are dropped and the download starts from zero.
  origin.serve("/w", Route{.body = data});
  auto k = job("/w");
  fs::create_directories(engine->jobDir(k->ID));
  // The stream is a temporary, so the old content is flushed and closed before the run looks at
  // the file.
  std::ofstream(payload(k)) << std::string(data.size(), 'x');
  k->Validator = "\"old\"";
  k->Size = static_cast<std::int64_t>(data.size());
  k->Done = k->Size;
  // The record claims a complete download, with its one part's Pos equal to its End. Only the
  // validator differs from the origin's, so if it were ignored the placed file would consist of
  // the letter x.
  k->Parts = {Part{.Start = 0, .Pos = k->Size, .End = k->Size}};
  ASSERT_TRUE(run(k));
  EXPECT_EQ(readAll(placed(k)), data);
}

}  // namespace
}  // namespace marvolin::test
