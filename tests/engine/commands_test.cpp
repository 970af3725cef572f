/*
 * Runs the engine's commands against a real engine in a temporary folder and checks the answer
 * text, the job list, the saved state and the files on disk. Calls pass through one helper that
 * holds the engine's mutex for the command and then waits for the save, so a test can read state
 * and saved text as soon as it returns. Jobs enter either through an "add" command or, when a test
 * needs a given status, straight into the state. The acting user is a fixture field that lasts
 * from call to call, so a test that switches to a device must clear it to act as the local user
 * again.
 */
#include "engine/commands.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>

#include "base/text.h"
#include "engine/store.h"
#include "platform/file.h"
#include "platform/system.h"
#include "tests/support/test_engine.h"

namespace marvolin {
namespace {

using namespace std::chrono_literals;

// Answers are compared as whole strings, so a change of wording in the engine must be repeated
// here.
const char* const alreadyQueued = "Already in your queue.";
const char* const gone = "Transfer no longer in queue.";
const char* const pauseFirst = "Pause this transfer before removing it.";

// An engine in a fresh folder whose scheduler starts nothing ("Limit" 0), so that every job
// stays exactly as the command left it.
class CommandsTest : public ::testing::Test {
 protected:
  CommandsTest() {
    e->state.Limit = 0;
  }

  // The inner block ends the lock before awaitSaved, so the wait does not keep the mutex from
  // whoever needs it. The answer is declared outside the block to outlive the lock.
  Result<std::string> run(const Command& cmd, std::string_view source = source::dashboard) {
    Result<std::string> answer;
    {
      std::lock_guard lk(e->mu);
      answer = command(*e, source, cmd, actor);
    }
    awaitSaved(*e);
    return answer;
  }
  // An empty mode or quality leaves the choice to the command. Tests that need mirrors, cookies or
  // other fields build a Command themselves.
  Result<std::string> add(std::string url, std::string mode = "", std::string quality = "") {
    Command cmd{
        .Action = "add", .URL = std::move(url), .Mode = std::move(mode), .Quality = std::move(quality)};
    return run(cmd);
  }
  // Reads the new job from the front of the list, where "add" puts it. A refusal is recorded but
  // does not stop the test, because ASSERT macros cannot be used in a function that returns a
  // value; the result is then an older job or null.
  JobPtr added(const Command& cmd) {
    auto r = run(cmd);
    EXPECT_TRUE(r) << r.error().text();
    return e->state.Jobs.empty() ? nullptr : e->state.Jobs.front();
  }
  // Goes round the "add" command and its checks, so a test can start from a status such as running
  // or verifying. An empty owner means a job of the local user.
  JobPtr job(std::string id, std::string status, std::string owner = "") {
    JobPtr j = test::queueJob(*e, std::move(id), std::move(status));
    j->Owner = std::move(owner);
    return j;
  }
  // Folds success into "ok" and drops the answer's body, so one comparison covers both outcomes.
  // Tests that need the body call run.
  std::string message(const Command& cmd) {
    auto r = run(cmd);
    return r ? std::string("ok") : r.error().text();
  }

  // Declared before the engine because members are built in this order and destroyed in reverse:
  // the folder exists when the engine opens in it and outlasts the engine.
  test::TempDir dir;
  std::unique_ptr<Engine> e = test::openTestEngine(dir);
  std::string actor;  // the registered phone the commands run for; empty for the local user
};

// No desktop session while it lives: the desktop's programs are then never started.
class WithoutDesktop {
 public:
  // The saved values are member initializers, which run before this body, so they are read before
  // the variables are unset.
  WithoutDesktop() {
    for (const char* name : names) ::unsetenv(name);
  }
  ~WithoutDesktop() {
    // An empty saved value is put back by unsetting, so a variable that was set but empty comes
    // back absent.
    for (std::size_t i = 0; i < 2; ++i)
      saved[i].empty() ? ::unsetenv(names[i]) : ::setenv(names[i], saved[i].c_str(), 1);
  }
  // A copy would write the saved values back a second time, at the end of its own life.
  WithoutDesktop(const WithoutDesktop&) = delete;
  WithoutDesktop& operator=(const WithoutDesktop&) = delete;

 private:
  static constexpr const char* names[2] = {"DISPLAY", "WAYLAND_DISPLAY"};
  std::string saved[2] = {getEnv(names[0]), getEnv(names[1])};
};

// Rows fill these fields by position: first what the command gets, then what the new job must
// hold.
struct AddCase {
  std::string url, mode, quality;
  std::string wantMode, wantName, wantHost, wantQuality;
};

// The host is lowercased and loses its final dot. A name is the last path part, percent-decoded:
// no path gives "download", a bare slash "_". Quality is matched by exact case, so "audio" stays
// while "Audio" and "HD" become "best". YouTube hosts turn even an asked "file" into "video", but
// "torrent" stands. The .torrent ending is looked for in the decoded path, so "t.%74orrent" counts
// and "get?f=u.torrent" does not, and an asked "video" wins over it.
TEST_F(CommandsTest, AddDecidesModeNameHostAndQuality) {
  // Magnet links become torrents of quality "best" whatever mode and quality were asked. Their
  // name is the first dn value, with "+" read as a space and a decoded slash turned into "_", so
  // "a%2Fb" gives "a_b". A missing, empty or wrongly escaped dn gives "Torrent".
  const AddCase cases[] = {
      {"http://example.com/files/report.pdf", "", "", "file", "report.pdf", "example.com", "best"},
      {"  https://EXAMPLE.com./a/b.iso  ", "", "720", "file", "b.iso", "example.com", "720"},
      {"http://example.com", "", "", "file", "download", "example.com", "best"},
      {"http://example.com/", "", "", "file", "_", "example.com", "best"},
      {"http://example.com/a%20b.txt", "file", "HD", "file", "a b.txt", "example.com", "best"},
      {"https://www.youtube.com/watch?v=x", "", "1080", "video", "Video from www.youtube.com",
       "www.youtube.com", "1080"},
      {"https://youtu.be/abc", "", "Audio", "video", "Video from youtu.be", "youtu.be", "best"},
      {"https://music.youtube.com/x", "file", "audio", "video", "Video from music.youtube.com",
       "music.youtube.com", "audio"},
      {"https://youtube.com/x", "torrent", "", "torrent", "x", "youtube.com", "best"},
      {"http://example.com/x.torrent", "video", "", "video", "Video from example.com", "example.com", "best"},
      {"http://example.com/Ubuntu.ISO.torrent", "", "", "torrent", "Ubuntu.ISO", "example.com", "best"},
      {"http://example.com/t.%74orrent", "", "", "torrent", "t", "example.com", "best"},
      {"http://example.com/u.%2Etorrent", "", "", "torrent", "u", "example.com", "best"},
      {"http://example.com/get?f=u.torrent", "", "", "file", "get", "example.com", "best"},
      {"http://example.com/live/Index.M3U8", "", "mobile", "video", "Video from example.com", "example.com",
       "mobile"},
      {"http://example.com/manifest.mpd", "", "", "video", "Video from example.com", "example.com", "best"},
      {"http://example.com/page.html", "anything", "", "file", "page.html", "example.com", "best"},
      {"magnet:?xt=urn:btih:abc&dn=My+File.iso", "video", "720", "torrent", "My File.iso", "BitTorrent",
       "best"},
      {"MAGNET:?XT=URN:BTIH:ABC", "", "", "torrent", "Torrent", "BitTorrent", "best"},
      {"magnet:?xt=urn:btih:abc&dn=", "", "", "torrent", "Torrent", "BitTorrent", "best"},
      {"magnet:?xt=urn:btih:abc&dn=a%zz", "", "", "torrent", "Torrent", "BitTorrent", "best"},
      {"magnet:?xt=urn:btih:abc&dn=a%2Fb&dn=second", "", "", "torrent", "a_b", "BitTorrent", "best"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    // Keeps the list at one job per row, which the size check and the reads of the front job rely
    // on.
    e->state.Jobs.clear();
    auto answer = add(c.url, c.mode, c.quality);
    ASSERT_TRUE(answer) << answer.error().text();
    ASSERT_EQ(e->state.Jobs.size(), 1u);
    const Job& j = *e->state.Jobs.front();
    EXPECT_EQ(*answer, "{\"ID\":\"" + j.ID + "\"}");
    // The stored link is only trimmed: its capitals and the host's final dot stay, although Host
    // is normalized.
    EXPECT_EQ(j.URL, std::string(trimSpace(c.url)));
    EXPECT_EQ(j.Mode, c.wantMode);
    // The phone service refuses torrents by the same rule.
    EXPECT_EQ(addsTorrent({.Action = "add", .URL = c.url, .Mode = c.mode}), c.wantMode == mode::torrent);
    EXPECT_EQ(j.Name, c.wantName);
    EXPECT_EQ(j.Host, c.wantHost);
    EXPECT_EQ(j.Quality, c.wantQuality);
    EXPECT_EQ(j.Status, status::queued);
    EXPECT_EQ(j.Source, source::dashboard);
    EXPECT_EQ(j.ID.size(), 24u);
    EXPECT_GT(j.Created, 0);
  }
}

TEST_F(CommandsTest, AddPutsTheNewJobFirstWithItsSourceAndSaves) {
  ASSERT_TRUE(add("http://example.com/one"));
  ASSERT_TRUE(run({.Action = "add", .URL = "http://example.com/two"}, source::chrome));
  ASSERT_EQ(e->state.Jobs.size(), 2u);
  EXPECT_EQ(e->state.Jobs[0]->Name, "two");
  EXPECT_EQ(e->state.Jobs[0]->Source, source::chrome);
  // The text can be read at once because run has already waited for the save.
  EXPECT_NE(test::savedText(*e).find("http://example.com/two"), std::string::npos);
}

// Several links at once: each its own job and its own answer, in order, and one refusal refuses
// none of the others.
TEST_F(CommandsTest, AddOfSeveralLinksAnswersForEachInOrder) {
  // Puts a job in the queue first, so that one link of the list below meets a duplicate.
  ASSERT_TRUE(add("http://example.com/queued"));
  // URL is taken before the entries of URLs, which makes six links here. Three are accepted:
  // "first", "second" and the magnet link.
  auto answer = run({.Action = "add",
                     .URL = " http://example.com/first ",
                     .URLs = {"http://example.com/second", "ftp://example.com/x", "http://example.com/queued",
                              "magnet:?xt=urn:btih:abc&dn=Film", "http://example.com/second"}});
  ASSERT_TRUE(answer) << answer.error().text();
  std::vector<std::string> names;
  for (const JobPtr& j : e->state.Jobs) names.push_back(j->Name);
  // Each accepted link goes to the front, so the list holds them in reverse: the magnet link came
  // last and stands first.
  EXPECT_EQ(names, (std::vector<std::string>{"Film", "second", "first", "queued"}));
  const auto& q = e->state.Jobs;
  auto id = [](const JobPtr& j) { return "{\"ID\":\"" + j->ID + "\"}"; };
  auto refused = [&](const char* text) { return std::string("{\"Error\":\"") + text + "\"}"; };
  // Answers follow the order of the links while q follows the list, so "first" is q[2], "second"
  // q[1] and "Film" q[0]. The last answer is a refusal because the duplicate check also sees jobs
  // added earlier by the same command.
  EXPECT_EQ(*answer, "[" + id(q[2]) + "," + id(q[1]) + "," + refused("Enter a complete HTTP or HTTPS link without credentials.") + "," +
                         refused(alreadyQueued) + "," + id(q[0]) + "," + refused(alreadyQueued) + "]");
  EXPECT_NE(test::savedText(*e).find("http://example.com/second"), std::string::npos);

  // Every link refused: the answer still says why for each, and nothing changes.
  answer = run({.Action = "add", .URLs = {"http://example.com/first", "not a link"}});
  // With a list of links the command succeeds even when it accepts none. A lone refused link,
  // without a list, makes the command itself fail.
  ASSERT_TRUE(answer);
  EXPECT_EQ(e->state.Jobs.size(), 4u);
  EXPECT_NE(answer->find(alreadyQueued), std::string::npos) << *answer;
}

TEST_F(CommandsTest, AddRefusesLinksThatAreNotCompleteWebLinks) {
  // In turn: another scheme, no host, a user name and password, nothing at all, and no scheme.
  for (const char* link :
       {"ftp://example.com/a", "https:///path", "http://user:pw@example.com/a", "", "example.com"}) {
    SCOPED_TRACE(link);
    EXPECT_EQ(message({.Action = "add", .URL = link}),
              "Enter a complete HTTP or HTTPS link without credentials.");
  }
  EXPECT_TRUE(e->state.Jobs.empty());
}

// A magnet link that the torrent client could not use is told in its own words, not in those of
// web links.
TEST_F(CommandsTest, AddRefusesMagnetLinksWithoutABitTorrentHash) {
  // The first three lack a urn:btih: hash. The last has one and differs from accepted links such
  // as "urn:btih:abc" in its length, 20 + 16384 = 16404 characters.
  const std::vector<std::string> links = {"magnet:?dn=nohash", "MAGNET:?DN=x&XT=urn:sha1:abc", "magnet:",
                                          "magnet:?xt=urn:btih:" + std::string(16384, 'a')};
  for (const std::string& link : links) {
    // Cut to 40 characters so that a failure on the long link does not print all of it.
    SCOPED_TRACE(link.substr(0, 40));
    EXPECT_EQ(message({.Action = "add", .URL = link}),
              "Enter a complete magnet link with its BitTorrent hash (xt=urn:btih:…).");
  }
  EXPECT_TRUE(e->state.Jobs.empty());
}

// Two adds are the same job when the trimmed link, the mode and the quality agree and the earlier
// job is neither finished nor failed.
TEST_F(CommandsTest, DuplicatesAreRefusedOnlyWhileTheFirstIsUnfinished) {
  const std::string link = "http://example.com/a.bin";
  ASSERT_TRUE(add(link));
  JobPtr first = e->state.Jobs.front();
  for (const char* s :
       {status::queued, status::running, status::paused, status::pausing, status::verifying}) {
    first->Status = s;
    EXPECT_EQ(message({.Action = "add", .URL = " " + link + " "}), alreadyQueued) << s;
  }
  // The first job is still "verifying" from the loop's last round, so only the differing mode and
  // quality let these adds through.
  EXPECT_TRUE(add(link, "video")) << "another mode is another job";
  EXPECT_TRUE(add(link, "video", "720")) << "another quality is another job";
  for (const char* s : {status::finished, status::failed}) {
    first->Status = s;
    EXPECT_TRUE(add(link)) << s;
    // The job just added would otherwise stay queued and make the next round's add a duplicate.
    e->state.Jobs.front()->Status = s;
  }
  const std::string link2 = "magnet:?xt=urn:btih:abc";
  ASSERT_TRUE(add(link2));
  // A torrent's quality is always "best", so asking for 720 does not make this another job.
  EXPECT_EQ(message({.Action = "add", .URL = link2, .Quality = "720"}), alreadyQueued);
}

TEST_F(CommandsTest, MirrorsAreCheckedDeduplicatedAndLimitedToEight) {
  const std::string link = "http://example.com/a.bin";
  Command cmd{.Action = "add", .URL = link};
  for (int i = 1; i <= 8; ++i) cmd.Mirrors.push_back("http://m" + std::to_string(i) + ".example.com/a.bin");
  // Adds entries that must not count: the job's own link, two blanks and a repeat of m1. The
  // list's strings are built before the insertion moves any element, so reading Mirrors[0] here is
  // sound.
  cmd.Mirrors.insert(cmd.Mirrors.begin(), {" " + link, "", "  ", cmd.Mirrors[0]});
  // After the insertion index 5 is m2 (four new entries, then m1 at 4), so this repeats m2 with a
  // space behind it. The 13 entries come down to 8.
  cmd.Mirrors.push_back(cmd.Mirrors[5] + " ");
  JobPtr j = added(cmd);
  ASSERT_TRUE(j);
  ASSERT_EQ(j->Mirrors.size(), 8u);
  EXPECT_EQ(j->Mirrors[0], "http://m1.example.com/a.bin");

  const char* badMirrors = "Check the mirror links. Use up to eight complete HTTP or HTTPS links.";
  // A new link, so that the duplicate check cannot be what refuses the add.
  cmd.URL = "http://example.com/b.bin";
  // Too many mirrors refuse the add instead of being cut to eight. The a.bin link is no longer the
  // job's own and counts as well, so a.bin and m1 to m9 make ten.
  cmd.Mirrors.push_back("http://m9.example.com/a.bin");
  EXPECT_EQ(message(cmd), badMirrors);
  // One bad mirror refuses the whole add, even beside a good one.
  cmd.Mirrors = {"http://ok.example.com/", "ftp://bad.example.com/"};
  EXPECT_EQ(message(cmd), badMirrors);
  EXPECT_EQ(e->state.Jobs.size(), 1u);
  cmd.URL = "https://youtu.be/x";  // mirrors belong to file jobs only
  // The list still holds the ftp link, so this also shows that a video job is not refused for its
  // mirrors.
  EXPECT_TRUE(added(cmd)->Mirrors.empty());
}

TEST_F(CommandsTest, ChecksumMustBeSixtyFourHexDigits) {
  const std::string digest(64, 'A');
  // Blanks round the value are cut and the digits lowercased, so the capitals given here come back
  // as small letters.
  JobPtr j = added({.Action = "add", .URL = "http://example.com/1", .Expect = "  " + digest + " "});
  ASSERT_TRUE(j);
  EXPECT_EQ(j->Expect, std::string(64, 'a'));
  const char* badChecksum = "The checksum must be a SHA-256 value of 64 hex characters.";
  // The same link can serve all three refusals because a refused add leaves no job behind to count
  // as a duplicate.
  EXPECT_EQ(message({.Action = "add", .URL = "http://example.com/2", .Expect = std::string(63, 'a')}),
            badChecksum);
  EXPECT_EQ(message({.Action = "add", .URL = "http://example.com/2", .Expect = std::string(63, 'a') + "g"}),
            badChecksum);
  EXPECT_EQ(message({.Action = "add", .URL = "http://example.com/2", .Expect = std::string(66, 'a')}),
            badChecksum);
  // A checksum of blanks counts as none given, not as a wrong one.
  EXPECT_TRUE(added({.Action = "add", .URL = "http://example.com/3", .Expect = "   "})->Expect.empty());
}

TEST_F(CommandsTest, RefererIsKeptWithoutFragmentOrDropped) {
  // The blanks and the fragment "#top" go, while the query stays.
  JobPtr j = added(
      {.Action = "add", .URL = "http://example.com/1", .Referer = " https://example.com/page?a=1#top "});
  EXPECT_EQ(j->Referer, "https://example.com/page?a=1");
  // A referer that is no web link is dropped without refusing the add, unlike a bad mirror or
  // checksum.
  j = added({.Action = "add", .URL = "http://example.com/2", .Referer = "javascript:alert(1)"});
  EXPECT_EQ(j->Referer, "");
}

TEST_F(CommandsTest, CookiesStayInMemoryForTheLocalUsersVideoJobsOnly) {
  JobPtr j = added({.Action = "add", .URL = "https://youtu.be/1", .Cookies = "a=b"});
  EXPECT_EQ(j->run().cookies, "a=b");
  // Cookies of 262144 bytes (256 × 1024) are dropped, and the job is added without them.
  j = added({.Action = "add", .URL = "https://youtu.be/2", .Cookies = std::string(262144, 'c')});
  EXPECT_EQ(j->run().cookies, "");
  j = added({.Action = "add", .URL = "http://example.com/3", .Cookies = "a=b"});
  EXPECT_EQ(j->run().cookies, "");
  // From here on the adds come from a device, whose cookies are dropped even for a video job.
  actor = "phone";
  j = added({.Action = "add", .URL = "https://youtu.be/4", .Cookies = "a=b"});
  EXPECT_EQ(j->run().cookies, "");
  const std::string saved = test::savedText(*e);
  // Proves that the saved text already covers the last add; without this, the missing cookies
  // below would show little. The first job still holds "a=b" in memory at this point.
  EXPECT_NE(saved.find("youtu.be/4"), std::string::npos);
  EXPECT_EQ(saved.find("a=b"), std::string::npos);
}

TEST_F(CommandsTest, ADeviceSeesOnlyItsOwnJobs) {
  ASSERT_TRUE(add("http://example.com/mine"));
  JobPtr local = e->state.Jobs.front();
  actor = "phone-1";
  JobPtr phone = added({.Action = "add", .URL = "http://example.com/mine"});
  ASSERT_NE(phone, local) << "the duplicate test looks only at the device's own jobs";
  EXPECT_EQ(phone->Owner, "phone-1");
  // Owner comes from the acting device and Source from the caller's argument, so a device's job
  // can still carry the dashboard as its source.
  EXPECT_EQ(phone->Source, source::dashboard);
  // Another user's job gets the same answer as an ID that does not exist, so a device learns
  // nothing about it.
  for (const char* action : {"pause", "resume", "remove"})
    EXPECT_EQ(message({.Action = action, .ID = local->ID}), gone);
  // For a device "all" means all of its own jobs: the local one stays queued.
  EXPECT_EQ(message({.Action = "pause", .ID = "all"}), "ok");
  EXPECT_EQ(local->Status, status::queued);
  EXPECT_EQ(phone->Status, status::paused);
  actor.clear();
  EXPECT_EQ(message({.Action = "resume", .ID = phone->ID}), "ok") << "the local user touches every job";
  EXPECT_EQ(phone->Status, status::queued);
}

// Holds one command on a single job, with the job's status before and after it.
struct SelectionCase {
  std::string action, before, after;
};

// Pause turns a queued job into a paused one, and resume queues a paused or failed one. In the
// other rows the command still answers "ok" and leaves the status alone.
TEST_F(CommandsTest, PauseAndResumeFollowTheStatus) {
  const SelectionCase cases[] = {
      {"pause", status::queued, status::paused},       {"pause", status::paused, status::paused},
      {"pause", status::failed, status::failed},       {"pause", status::finished, status::finished},
      {"pause", status::verifying, status::verifying}, {"resume", status::paused, status::queued},
      {"resume", status::failed, status::queued},      {"resume", status::queued, status::queued},
      {"resume", status::running, status::running},    {"resume", status::finished, status::finished},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.action + " of " + c.before);
    e->state.Jobs.clear();
    JobPtr j = job("job1", c.before);
    // Leftovers of an earlier failure, set to values that show which fields the command resets.
    j->Interrupted = true;
    j->Error = "old";
    j->RetryAt = 99;
    j->Retries = 3;
    EXPECT_EQ(message({.Action = c.action, .ID = "job1"}), "ok");
    EXPECT_EQ(j->Status, c.after);
    // Only a resume that moved the job, from paused or failed to queued, may clear the error and
    // the retry time.
    bool resumed = c.action == "resume" && c.after != c.before;
    EXPECT_EQ(j->Error, resumed ? "" : "old");
    EXPECT_EQ(j->RetryAt, resumed ? 0 : 99);
    // The number of retries outlives both commands, so resuming does not start the count afresh.
    EXPECT_EQ(j->Retries, 3);
    // Pause clears the flag in all its rows, even where the status stays, as for a finished job.
    // Resume clears it only when it queues the job.
    EXPECT_EQ(j->Interrupted, !resumed && c.action == "resume") << "the user's pause or resume ends the wait";
  }
}

// Resume by ID also queues a failed job, but with "all" it passes over failed jobs; those need
// "retry".
TEST_F(CommandsTest, ResumeAllLeavesTheFailedJobsToRetry) {
  JobPtr paused = job("paused1", status::paused), failed = job("failed1", status::failed);
  failed->Error = "Source returned HTTP 500. Check access or try a fresh link.";
  EXPECT_EQ(message({.Action = "resume", .ID = "all"}), "ok");
  EXPECT_EQ(paused->Status, status::queued);
  EXPECT_EQ(failed->Status, status::failed);
  // Paused again so that the retry below has a job it must leave alone.
  paused->Status = status::paused;
  EXPECT_EQ(message({.Action = "retry", .ID = "all"}), "ok");
  EXPECT_EQ(paused->Status, status::paused) << "retry is for failed jobs only";
  EXPECT_EQ(failed->Status, status::queued);
  EXPECT_EQ(failed->Error, "");
  failed->Status = status::failed;
  EXPECT_EQ(message({.Action = "retry", .ID = "failed1"}), "ok");
  EXPECT_EQ(failed->Status, status::queued);
  EXPECT_EQ(message({.Action = "retry", .ID = "nope"}), gone);
}

TEST_F(CommandsTest, PauseStopsARunningJob) {
  JobPtr j = job("job1", status::running);
  int stops = 0;
  // Takes the place of a real runner's stop function and counts its calls. Nothing here ends the
  // job, so it stays in "pausing".
  j->mutableRun().cancel = [&] { ++stops; };
  EXPECT_EQ(message({.Action = "pause", .ID = "all"}), "ok");
  EXPECT_EQ(j->Status, status::pausing);
  EXPECT_EQ(stops, 1);
  EXPECT_EQ(message({.Action = "remove", .ID = "job1"}), pauseFirst)
      << "still active until its runner returns";
}

TEST_F(CommandsTest, SelectionMessages) {
  // With no jobs "all" selects nothing, which is answered like an unknown ID.
  EXPECT_EQ(message({.Action = "remove", .ID = "all"}), gone);
  EXPECT_EQ(message({.Action = "pause", .ID = "all"}), gone);
  job("job1", status::paused);
  EXPECT_EQ(message({.Action = "pause", .ID = "nope"}), gone);
  // Remove does not act on "all": the only job is already paused, the refusal comes all the same,
  // and the size check below finds the job still there.
  EXPECT_EQ(message({.Action = "remove", .ID = "all"}), pauseFirst);
  EXPECT_EQ(message({.Action = "resume", .ID = "all"}), "ok");
  EXPECT_EQ(e->state.Jobs.size(), 1u);
  // Action names are matched by exact case.
  EXPECT_EQ(message({.Action = "Pause", .ID = "all"}), "Unknown command.");
  EXPECT_EQ(message({.Action = ""}), "Unknown command.");
}

TEST_F(CommandsTest, RemoveDropsTheJobAndItsWorkFolder) {
  JobPtr j = job("job1", status::failed);
  // The scheduler starts nothing, so the test makes the job's work folder itself.
  ASSERT_TRUE(makeDirs(e->jobDir("job1"), 0700));
  ASSERT_TRUE(writeFile(e->jobDir("job1") + "/payload.part", "x", 0600));
  EXPECT_EQ(message({.Action = "remove", .ID = "job1"}), "ok");
  EXPECT_TRUE(e->state.Jobs.empty());
  EXPECT_FALSE(exists(e->jobDir("job1")));
}

// The file goes only when three things hold: the job is finished, "Delete" is on, and the file has
// the size the job recorded. The first row meets all three, and each other row breaks one.
TEST_F(CommandsTest, RemoveWithDeleteTakesOnlyTheUnchangedFinishedFile) {
  struct Case {
    std::string status;
    bool remove;        // the "Delete" flag
    std::int64_t size;  // the size the job placed
    bool fileStays;
  };
  const Case cases[] = {
      {status::finished, true, 5, false},
      {status::finished, true, 6, true},   // changed since it was placed
      {status::finished, false, 5, true},  // "Delete" off
      {status::failed, true, 5, true},     // only a finished job's file
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status + (c.remove ? " delete" : "") + " size " + std::to_string(c.size));
    const std::string path = dir / "result.bin";
    // Written anew in each round, because an earlier round may have deleted it.
    ASSERT_TRUE(writeFile(path, "12345", 0600));
    JobPtr j = job("job1", c.status);
    j->Name = "result.bin";
    j->Size = c.size;
    EXPECT_EQ(message({.Action = "remove", .ID = "job1", .Delete = c.remove}), "ok");
    EXPECT_EQ(exists(path), c.fileStays);
    EXPECT_TRUE(e->state.Jobs.empty());
  }
  // A folder under the file's name is never deleted.
  ASSERT_TRUE(makeDirs(dir / "folder.bin", 0700));
  JobPtr j = job("job2", status::finished);
  j->Name = "folder.bin";
  EXPECT_EQ(message({.Action = "remove", .ID = "job2", .Delete = true}), "ok");
  EXPECT_TRUE(exists(dir / "folder.bin"));
}

// A torrent placed as a folder is the job's own while it holds what the job placed: plain files
// and folders of the size it measured. Anything changed or added since makes it the user's.
TEST_F(CommandsTest, RemoveWithDeleteTakesATorrentsUnchangedFolder) {
  struct Case {
    const char* what;
    // An ASSERT in one of these functions leaves that function only, and the test runs on.
    std::function<void(const std::string& folder)> change;
    bool folderStays;
  };
  const Case cases[] = {
      {"as placed", [](const std::string&) {}, false},
      {"a file added", [](const std::string& f) { ASSERT_TRUE(writeFile(f + "/notes.txt", "mine", 0600)); }, true},
      {"a file grown", [](const std::string& f) { ASSERT_TRUE(writeFile(f + "/sub/b.bin", "bbbb", 0600)); }, true},
      {"a link added",
       [this](const std::string& f) { std::filesystem::create_directory_symlink(dir / "outside", f + "/link"); },
       true},
  };
  // The target of the added link lies outside the job's folder. Its file is read again at the end,
  // to show that no deletion went through the link.
  ASSERT_TRUE(makeDirs(dir / "outside", 0700));
  ASSERT_TRUE(writeFile(dir / "outside/keep.txt", "keep", 0600));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string folder = dir / "Album";
    ASSERT_TRUE(makeDirs(folder + "/sub", 0755));
    ASSERT_TRUE(writeFile(folder + "/a.bin", "aaaaa", 0600));
    ASSERT_TRUE(writeFile(folder + "/sub/b.bin", "bbb", 0600));
    c.change(folder);
    JobPtr j = job("job1", status::finished);
    j->Mode = mode::torrent;
    j->Name = "Album";
    // a.bin has 5 bytes and sub/b.bin 3, which makes 8. The added notes.txt raises the sum to 12,
    // the grown b.bin to 9.
    j->Size = 8;
    EXPECT_EQ(message({.Action = "remove", .ID = "job1", .Delete = true}), "ok");
    EXPECT_EQ(exists(folder), c.folderStays);
    EXPECT_TRUE(e->state.Jobs.empty());
    // Clears the folders that were kept, so the next row starts from the placed state. After the
    // first row the folder is already gone, which must count as success too.
    ASSERT_TRUE(removeAll(folder));
  }
  EXPECT_EQ(readFile(dir / "outside/keep.txt").value_or(""), "keep");
}

TEST_F(CommandsTest, ClearTakesOutEveryFinishedJobAndLeavesTheFiles) {
  const std::string path = dir / "done.bin";
  ASSERT_TRUE(writeFile(path, "12345", 0600));
  for (const char* id : {"done1", "done2"}) {
    JobPtr j = job(id, status::finished);
    j->Name = "done.bin";
    // The file's real size, so only the lack of deletion in "clear" keeps it, not a mismatch.
    j->Size = 5;
    ASSERT_TRUE(makeDirs(e->jobDir(id), 0700));
  }
  job("paused1", status::paused);
  job("failed1", status::failed);
  job("phone1", status::finished, "device1");
  actor = "device1";
  EXPECT_EQ(message({.Action = "clear"}), "ok");
  // Of the five jobs just the device's own finished one has gone.
  EXPECT_EQ(e->state.Jobs.size(), 4u) << "a device clears only its own";
  // The local user's clear then takes both remaining finished jobs with their work folders.
  actor.clear();
  EXPECT_EQ(message({.Action = "clear"}), "ok");
  std::vector<std::string> left;
  for (const auto& j : e->state.Jobs) left.push_back(j->ID);
  EXPECT_EQ(left, (std::vector<std::string>{"paused1", "failed1"}));
  EXPECT_TRUE(exists(path));
  EXPECT_FALSE(exists(e->jobDir("done1")));
  EXPECT_EQ(message({.Action = "clear"}), "ok") << "nothing left to clear is no refusal";
}

TEST_F(CommandsTest, OpenTakesOnlyTheUnchangedFinishedFile) {
  // Lets the "open" command run through its checks without starting a program. The answer about
  // the missing desktop then marks that the file passed.
  WithoutDesktop noDesktop;
  ASSERT_TRUE(writeFile(dir / "result.bin", "12345", 0600));
  JobPtr j = job("job1", status::finished);
  j->Name = "result.bin";
  j->Size = 5;
  job("job2", status::paused);
  job("phone1", status::finished, "device1");
  EXPECT_EQ(message({.Action = "open", .ID = "job1"}),
            "Marvolin can't open files here: this computer shows no desktop.")
      << "the file passed every check and reached the desktop";
  EXPECT_EQ(message({.Action = "open", .ID = "job2"}), "This transfer has not finished yet.");
  EXPECT_EQ(message({.Action = "open", .ID = "nope"}), gone);
  // The file still has 5 bytes, so it now counts as changed and is not opened.
  j->Size = 6;
  EXPECT_EQ(message({.Action = "open", .ID = "job1"}), "File no longer available.");
  actor = "device2";
  EXPECT_EQ(message({.Action = "open", .ID = "phone1"}), gone);
  actor.clear();
  e->remote = true;
  // Size is still wrong here, yet the answer names the server: that check comes before the one of
  // the file.
  EXPECT_EQ(message({.Action = "open", .ID = "job1"}), "File is on the server.");
}

TEST_F(CommandsTest, LinkGivesTheLinkAJobWasAddedWith) {
  JobPtr j = job("job1", status::paused);
  j->URL = "https://files.example/a.bin?token=<x>";
  auto answer = run({.Action = "link", .ID = "job1"});
  ASSERT_TRUE(answer) << answer.error().text();
  EXPECT_EQ(*answer, "{\"URL\":\"https://files.example/a.bin?token=\\u003cx\\u003e\"}");
  EXPECT_EQ(message({.Action = "link", .ID = "nope"}), gone);
}

TEST_F(CommandsTest, FolderAndQuitAreRefusedOnAHeadlessEngine) {
  e->remote = true;
  EXPECT_EQ(message({.Action = "folder"}), "Folder is on the server.");
  EXPECT_EQ(message({.Action = "quit"}), "Use the server terminal to quit.");
  // A wait of 0 ms only looks whether a request is there: the refused quit must not have left one.
  EXPECT_FALSE(e->shutdown.takeFor(0ms));
}

TEST_F(CommandsTest, FolderGivesTheErrorOfStartingTheFileManager) {
  // Its end also puts back DISPLAY, which the test sets further down.
  WithoutDesktop noDesktop;
  // WithoutDesktop does not cover PATH, so the test keeps the old value and restores it itself.
  std::string path = getEnv("PATH");
  EXPECT_EQ(message({.Action = "folder"}),
            "Marvolin can't open folders here: this computer shows no desktop.");
  ::setenv("DISPLAY", ":99", 1);
  ::setenv("PATH", dir.path().c_str(), 1);  // holds no file manager
  // With DISPLAY set the command gets past the desktop check and fails in the search for the
  // program, whose error comes back word for word.
  EXPECT_EQ(message({.Action = "folder"}), "exec: \"xdg-open\": executable file not found in $PATH");
  ::setenv("PATH", path.c_str(), 1);
}

TEST_F(CommandsTest, QuitTwiceAsksForOneShutdown) {
  auto answer = run({.Action = "quit"});
  ASSERT_TRUE(answer);
  EXPECT_EQ(*answer, "");
  EXPECT_EQ(message({.Action = "quit"}), "ok");
  // The first look takes the request away and the second finds none, so two quits leave a single
  // request.
  EXPECT_TRUE(e->shutdown.takeFor(0ms));
  EXPECT_FALSE(e->shutdown.takeFor(0ms));
}

// The settings that the dashboard sends: every value valid.
Command goodSettings() {
  // From and Until are minutes of the day: 1320 is 22 × 60, so 22:00, and 360 is 06:00. The span
  // runs past midnight, so From may be larger than Until. RateLimit 16384 is 16 × 1024, the lowest
  // limit accepted besides zero.
  return {.Adaptive = true,
          .Action = "settings",
          .Limit = 2,
          .Connections = 16,
          .RateLimit = 16384,
          .SkipVerify = true,
          .AutoResume = true,
          .Schedule = true,
          .HTTP3 = true,
          .Boost = false,
          .From = 1320,
          .Until = 360,
          .SignIn = "firefox"};
}

TEST_F(CommandsTest, SettingsAreTakenOverWhenEveryValueIsValid) {
  EXPECT_EQ(message(goodSettings()), "ok");
  const State& s = e->state;
  EXPECT_EQ(s.Limit, 2);
  EXPECT_EQ(s.Connections, 16);
  EXPECT_TRUE(s.Adaptive);
  EXPECT_EQ(s.RateLimit, 16384);
  EXPECT_TRUE(s.SkipVerify);
  EXPECT_TRUE(s.AutoResume);
  EXPECT_TRUE(s.Schedule);
  EXPECT_EQ(s.From, 1320);
  EXPECT_EQ(s.Until, 360);
  EXPECT_TRUE(s.HTTP3);
  EXPECT_FALSE(s.Boost);
  EXPECT_EQ(s.SignIn, "firefox");
  // No folder was sent, so the stored one stays empty.
  EXPECT_EQ(s.Folder, "");
  EXPECT_NE(test::savedText(*e).find("\"SignIn\":\"firefox\""), std::string::npos);
}

TEST_F(CommandsTest, SettingsMessages) {
  // Each row changes the valid settings in one respect, so the answer can be traced to that
  // change.
  struct Case {
    const char* what;
    std::function<void(Command&)> change;
    std::string want;
  };
  const std::string limits = "Check the connection limits.";
  const std::string speed = "Speed limit must be at least 16 KB/s, or zero for unlimited.";
  const std::string times = "Choose two different times for the schedule.";
  // The rows sit on both sides of the bounds: 64 connections pass and 65 do not, minute 1439
  // passes and 1440 does not. Equal times are refused only while the schedule is on.
  const Case cases[] = {
      {"limit 0", [](Command& c) { c.Limit = 0; }, limits},
      {"limit 7", [](Command& c) { c.Limit = 7; }, limits},
      {"connections 0", [](Command& c) { c.Connections = 0; }, limits},
      {"connections 65", [](Command& c) { c.Connections = 65; }, limits},
      {"limit 6, connections 64", [](Command& c) { c.Limit = 6, c.Connections = 64; }, "ok"},
      {"rate -1", [](Command& c) { c.RateLimit = -1; }, speed},
      {"rate 1", [](Command& c) { c.RateLimit = 1; }, speed},
      {"rate 16383", [](Command& c) { c.RateLimit = 16383; }, speed},
      {"rate 0", [](Command& c) { c.RateLimit = 0; }, "ok"},
      {"from 1440", [](Command& c) { c.From = 1440; }, times},
      {"until -1", [](Command& c) { c.Until = -1; }, times},
      {"equal times", [](Command& c) { c.From = c.Until = 600; }, times},
      {"equal times, schedule off", [](Command& c) { c.From = c.Until = 600, c.Schedule = false; }, "ok"},
      {"until 1439", [](Command& c) { c.Until = 1439; }, "ok"},
      {"relative folder", [](Command& c) { c.Dir = "downloads/here"; },
       "Enter the full path of the download folder."},
      {"blank folder", [](Command& c) { c.Dir = "   "; }, "ok"},
      {"sign-in", [](Command& c) { c.SignIn = "netscape"; }, "Choose a supported browser for video sign-in."},
      {"sign-in in capitals", [](Command& c) { c.SignIn = "Chrome"; },
       "Choose a supported browser for video sign-in."},
      {"no sign-in", [](Command& c) { c.SignIn = ""; }, "ok"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Back to the defaults, so that values taken over by an earlier row cannot hide what a refused
    // one did.
    e->state = State{};
    Command cmd = goodSettings();
    c.change(cmd);
    EXPECT_EQ(message(cmd), c.want);
    if (c.want != "ok") {
      // The default limit is 3 and the settings ask for 2. It must stay 3 even when the last value
      // checked is the bad one, so checking has to end before the first value is stored.
      EXPECT_EQ(e->state.Limit, 3) << "a refused change takes over nothing";
      EXPECT_EQ(e->state.RateLimit, 0);
      EXPECT_EQ(e->state.SignIn, "");
    }
  }
}

TEST_F(CommandsTest, RefusedSettingsMakeNoFolder) {
  struct Case {
    std::string what;
    std::string folder;  // relative to the test folder
    std::function<void(Command&)> change;
    std::string want;
  };
  // The names with a NUL are built with their length, since a plain literal would end at the NUL.
  // The last row has a good path and fails for another reason.
  const Case cases[] = {
      {"a NUL in the name", std::string("a\0b", 3), [](Command&) {},
       "Cannot create that folder. Check the path and permissions."},
      {"a NUL at the end", std::string("c\0", 2), [](Command&) {},
       "Cannot create that folder. Check the path and permissions."},
      {"an unknown browser", "d/e", [](Command& c) { c.SignIn = "netscape"; },
       "Choose a supported browser for video sign-in."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Command cmd = goodSettings();
    cmd.Dir = std::string(dir.path()) + "/" + c.folder;
    c.change(cmd);
    EXPECT_EQ(message(cmd), c.want);
    // A path cut at its NUL would have made "a" or "c", and making the folder before checking the
    // browser would have made "d".
    for (const char* made : {"a", "c", "d"}) EXPECT_FALSE(std::filesystem::exists(dir / made)) << made;
    EXPECT_EQ(e->state.Folder, "");
  }
}

TEST_F(CommandsTest, SettingsFolderIsResolvedAndTheStartFolderStoredEmpty) {
  Command cmd = goodSettings();
  // The test makes no "elsewhere" folder. The ".." must be resolved before the path is stored, and
  // the command must make "chosen" itself.
  cmd.Dir = dir / "elsewhere/../chosen";
  EXPECT_EQ(message(cmd), "ok");
  EXPECT_EQ(e->state.Folder, dir / "chosen");
  EXPECT_TRUE(std::filesystem::is_directory(dir / "chosen"));
  EXPECT_EQ(e->saveDir(), dir / "chosen");
  // The start folder is recognized despite the blanks and the final slash, and is stored as an
  // empty string.
  cmd.Dir = " " + e->dir + "/ ";
  EXPECT_EQ(message(cmd), "ok");
  EXPECT_EQ(e->state.Folder, "");
  cmd.Dir = "";
  // An empty Dir keeps the stored folder and does not reset it; going back to the start folder
  // takes its full path, as above.
  e->state.Folder = "/kept";
  EXPECT_EQ(message(cmd), "ok");
  EXPECT_EQ(e->state.Folder, "/kept");
}

}  // namespace
}  // namespace marvolin
