// The torrent runner with the real aria2c, fed by the test origin as web seed, tracker and torrent
// host, and by a second aria2c that seeds. Runs in a network namespace that holds only loopback.
#include "engine/torrent_job.h"

#include <gtest/gtest.h>
#include <sys/mount.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <mutex>
#include <set>
#include <thread>

#include "platform/random.h"
#include "engine/torrent_resume.h"
#include "platform/file.h"
#include "platform/programs.h"
#include "tests/support/content.h"
#include "tests/support/loopback.h"
#include "tests/support/origin.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_engine.h"
#include "tests/support/test_files.h"
#include "tests/support/torrents.h"
#include "transfer/client.h"
#include "transfer/redirects.h"

namespace marvolin {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const char* const notDownloaded =
    "Torrent could not be downloaded. Check the link and that peers are available.";
const char* const notValid = "The torrent file is not valid. Check the link or get the torrent file again.";

using test::content;
using test::readFile;
using test::writeFile;

// The job's progress fields as the dashboard would have seen them at one moment.
struct Sample {
  std::string phase;
  std::int64_t size, done;
  int lanes;
};

struct Outcome {
  Result<> result;
  std::vector<Sample> samples;
};

// The phases the run itself showed while aria2c ran, each once in order of appearance (without
// the scheduler's "Connecting" before it and the finishing after it).
std::vector<std::string> phasesOf(const Outcome& o) {
  std::vector<std::string> phases;
  for (const Sample& s : o.samples) {
    if (s.phase == "Connecting") continue;
    if (s.phase == "Computing SHA-256" || s.phase == "Saving") break;
    if (phases.empty() || phases.back() != s.phase) phases.push_back(s.phase);
  }
  return phases;
}

// Some moment showed the whole size with part of it done, in `phase`.
bool shownMidway(const Outcome& o, std::int64_t size, const std::string& phase) {
  for (const Sample& s : o.samples)
    if (s.phase == phase && s.size == size && s.done > 0 && s.done < s.size) return true;
  return false;
}

class TorrentJobTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::loopbackOnly()) GTEST_SKIP() << "needs a network namespace that holds only loopback";
    if (findProgram("aria2c").empty() || findProgram("mktorrent").empty())
      GTEST_SKIP() << "needs aria2c and mktorrent";
    e = test::openTestEngine(dir);
    ASSERT_TRUE(e);
    admitLoopback();
    fs::create_directories(seeds);
    fs::create_directories(torrents);
  }
  void TearDown() override {
    if (!IsSkipped()) {
      EXPECT_EQ(test::aria2Processes(), 0) << "an aria2c outlived its run";
    }
  }

  // The web seeds and trackers are on loopback, which aria2c reaches only through the engine.
  void admitLoopback() { e->client = std::make_shared<HttpClient>(ClientOptions{DialPolicy{true}, redirects}); }

  JobPtr torrentJob(const std::string& url, const std::string& name = "Torrent") {
    job = std::make_shared<Job>();
    job->ID = random(12);
    job->URL = url;
    job->Name = name;
    job->Mode = mode::torrent;
    job->Status = status::running;
    job->Phase = "Connecting";
    fs::create_directories(e->jobDir(job->ID));
    return job;
  }
  std::string out() const { return e->jobDir(job->ID) + "/out"; }

  // Serves `data` as the web seed file `name` and a single-file torrent of it at "/t/NAME.torrent".
  std::string singleFileTorrent(const std::string& name, const std::string& data, std::int64_t throttle = 0) {
    writeFile(seeds + "/" + name, data);
    origin.serve("/seed/" + name, {.file = seeds + "/" + name, .throttle = throttle});
    std::string torrent = torrents + "/" + name + ".torrent";
    test::makeTorrent(seeds + "/" + name, torrent, origin.url("/seed/" + name));
    origin.serve("/t/" + name + ".torrent", {.file = torrent, .contentType = "application/x-bittorrent"});
    return origin.url("/t/" + name + ".torrent");
  }

  // Serves `a` as FOLDER/a.bin and `b` as FOLDER/sub/b.bin from the web seed and makes a torrent
  // of the folder; returns the torrent's path.
  std::string folderTorrent(const std::string& folder, const std::string& a, const std::string& b) {
    writeFile(seeds + "/" + folder + "/a.bin", a);
    writeFile(seeds + "/" + folder + "/sub/b.bin", b);
    for (std::string file : {"/a.bin", "/sub/b.bin"})
      origin.serve("/seed/" + folder + file, {.file = seeds + "/" + folder + file});
    std::string torrent = torrents + "/" + folder + ".torrent";
    test::makeTorrent(seeds + "/" + folder, torrent, origin.url("/seed/"));
    return torrent;
  }

  // Runs the job's torrent run to its end, watching its progress; `stopWhen` may end the run.
  Outcome run(Context ctx = Context(), const std::function<bool(const Sample&)>& stopWhen = {}) {
    Outcome o;
    std::atomic<bool> ended{false};
    std::thread runner([&] {
      o.result = torrent(*e, ctx, job);
      ended = true;
    });
    while (!ended) {
      Sample s;
      {
        std::lock_guard lk(e->mu);
        s = {job->Phase, job->Size, job->Done, job->Lanes};
      }
      if (o.samples.empty() || o.samples.back().phase != s.phase || o.samples.back().done != s.done)
        o.samples.push_back(s);
      if (stopWhen && stopWhen(s)) ctx.stop();
      std::this_thread::sleep_for(20ms);
    }
    runner.join();
    return o;
  }

  // How many bytes of the web seed file `name` were asked for after its first `before` requests.
  std::int64_t askedSince(const std::string& name, std::size_t before) {
    std::int64_t asked = 0;
    auto seen = origin.seen("/seed/" + name);
    for (std::size_t i = before; i < seen.size(); ++i) {
      long long from = 0, to = 0;
      EXPECT_EQ(std::sscanf(seen[i].range.c_str(), "bytes=%lld-%lld", &from, &to), 2) << seen[i].range;
      asked += to - from + 1;
    }
    return asked;
  }

  test::TempDir dir;
  test::TempDir files;
  std::string seeds = files / "seed";
  std::string torrents = files / "torrents";
  test::Origin origin;
  std::unique_ptr<Engine> e;
  JobPtr job;
};

TEST_F(TorrentJobTest, ASingleFileFromAWebSeedShowsProgressAndGoesThroughFinish) {
  std::string data = content(512 << 10);
  torrentJob(singleFileTorrent("file.bin", data, 256 << 10), "file");
  writeFile(e->saveDir() + "/file.bin", "an older file of that name");
  Outcome o = run();
  ASSERT_TRUE(o.result) << o.result.error().text();
  EXPECT_EQ(phasesOf(o), (std::vector<std::string>{"Finding peers", "Downloading torrent"}));
  EXPECT_TRUE(shownMidway(o, data.size(), "Downloading torrent"));
  EXPECT_EQ(job->Name, "file (2).bin");
  EXPECT_EQ(readFile(e->saveDir() + "/file (2).bin"), data);
  EXPECT_EQ(job->Size, 512 << 10);
  EXPECT_EQ(job->Done, 512 << 10);
  EXPECT_EQ(job->SHA256.size(), 64u);
  EXPECT_EQ(job->Protocol, "BitTorrent");
  EXPECT_EQ(job->Lanes, 0);
  EXPECT_TRUE(fs::exists(e->jobDir(job->ID))) << "kept until the finished record is saved";
}

TEST_F(TorrentJobTest, OneTopFolderIsPlacedAsThatFolderUnderAFreeName) {
  std::string a = content(100000, 2), b = content(50000, 3);
  origin.serve("/album.torrent", {.file = folderTorrent("Album", a, b)});
  torrentJob(origin.url("/album.torrent"), "album");
  fs::create_directories(e->saveDir() + "/Album");
  Outcome o = run();
  ASSERT_TRUE(o.result) << o.result.error().text();
  EXPECT_EQ(job->Name, "Album (2)");
  EXPECT_EQ(job->Dir, e->saveDir());
  EXPECT_EQ(job->Size, 150000);
  EXPECT_EQ(readFile(e->saveDir() + "/Album (2)/a.bin"), a);
  EXPECT_EQ(readFile(e->saveDir() + "/Album (2)/sub/b.bin"), b);
  EXPECT_TRUE(fs::is_empty(e->saveDir() + "/Album"));
  EXPECT_FALSE(fs::exists(e->saveDir() + "/Album (2).aria2"));
  EXPECT_TRUE(fs::exists(e->jobDir(job->ID))) << "kept until the finished record is saved";
}

// aria2c puts one entry per torrent in "out"; one left there by an earlier run makes two, and the
// result is then one folder named after the job, without the control file.
TEST_F(TorrentJobTest, SeveralTopLevelEntriesBecomeOneFolderNamedAfterTheJob) {
  std::string data = content(200000, 4);
  torrentJob(singleFileTorrent("part.bin", data), "Two things");
  writeFile(out() + "/notes.txt", "kept from before");
  Outcome o = run();
  ASSERT_TRUE(o.result) << o.result.error().text();
  EXPECT_EQ(job->Name, "Two things");
  std::set<std::string> placed;
  for (const auto& entry : fs::directory_iterator(e->saveDir() + "/Two things"))
    placed.insert(entry.path().filename().string());
  // The job's mark stays until the runner has the finished record saved.
  EXPECT_EQ(placed, (std::set<std::string>{".vorn-" + job->ID, "notes.txt", "part.bin"}));
  EXPECT_EQ(readFile(e->saveDir() + "/Two things/part.bin"), data);
  EXPECT_EQ(job->Size, 200000 + 16);
}

// Names that climb out of "out" are aria2c's to refuse or to tame; whatever it does, what is
// placed stays inside the download folder.
TEST_F(TorrentJobTest, ATorrentWhoseNamesClimbOutOfItsFolderPlacesNothingOutside) {
  std::string a = content(30000, 9), b = content(40000, 8);
  const std::string metainfo = readFile(folderTorrent("Set", a, b));
  // aria2c keeps an absolute name as a folder of the torrent's own and asks the web seed for it so.
  origin.serve("/seed/Set/%2Ftmp/b.bin", {.file = seeds + "/Set/sub/b.bin"});
  struct Climb {
    std::string from, to;
    std::string error;   // "" when aria2c downloads it
    std::string placed;  // where b.bin then lands, under the download folder
  };
  const std::vector<Climb> climbs = {
      {"3:sub", "2:..", notValid, ""},
      {"4:name3:Set", "4:name2:..", notValid, ""},
      {"3:sub", "4:/tmp", "", "/Set/tmp/b.bin"},
  };
  for (const Climb& c : climbs) {
    SCOPED_TRACE(c.to);
    std::string crafted = metainfo;
    auto at = crafted.find(c.from);
    ASSERT_NE(at, std::string::npos);
    crafted.replace(at, c.from.size(), c.to);
    writeFile(torrents + "/climb.torrent", crafted);
    origin.serve("/climb.torrent", {.file = torrents + "/climb.torrent"});
    torrentJob(origin.url("/climb.torrent"), "climb");
    Outcome o = run();
    if (c.error.empty()) {
      ASSERT_TRUE(o.result) << o.result.error().text();
      EXPECT_EQ(readFile(e->saveDir() + c.placed), b);
      EXPECT_EQ(readFile(e->saveDir() + "/Set/a.bin"), a);
    } else {
      ASSERT_FALSE(o.result);
      EXPECT_EQ(o.result.error().text(), c.error);
    }
    for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
      std::string name = entry.path().filename().string();
      if (name != "a.bin" && name != "b.bin") continue;
      EXPECT_TRUE(entry.path().string().starts_with(e->saveDir() + "/Set/") ||
                  entry.path().string().starts_with(out() + "/"))
          << entry.path();
    }
    EXPECT_FALSE(fs::exists("/tmp/b.bin"));
  }
}

// A magnet link shows "Finding peers" while aria2c fetches the metadata, and goes on showing it
// until the download it found is larger than 4 MiB.
TEST_F(TorrentJobTest, AMagnetLinkFindsItsPeerThroughTheTrackerAndFindsPeersUpToFourMebibytes) {
  struct Case {
    std::string name;
    std::size_t size;
    std::string uploadLimit;  // the seeder's, so that summary lines show the download under way
    std::vector<std::string> phases;
    bool capitals = false;  // the link written in capitals, as the add action accepts it
  };
  const std::vector<Case> cases = {
      {"movie.bin", 512 << 10, "256K", {"Finding peers"}},
      {"large.bin", 5 << 20, "2M", {"Finding peers", "Downloading torrent"}},
      {"capitals.bin", 256 << 10, "256K", {"Finding peers"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string data = content(c.size, 5);
    writeFile(seeds + "/" + c.name, data);
    int seedPort = test::freePort();
    origin.serve("/announce/" + c.name, {.body = test::trackerAnswer(seedPort), .contentType = "text/plain"});
    std::string announce = origin.url("/announce/" + c.name);
    std::string torrent = torrents + "/" + c.name + ".torrent";
    test::makeTorrent(seeds + "/" + c.name, torrent, "", announce);
    test::Seeder seeder(torrent, seeds, seedPort, c.uploadLimit);
    std::string link = "magnet:?xt=urn:btih:" + test::infoHash(torrent);
    if (c.capitals)
      std::transform(link.begin(), link.end(), link.begin(), [](char ch) { return std::toupper(ch); });
    torrentJob(link + (c.capitals ? "&DN=" : "&dn=") + c.name + (c.capitals ? "&TR=" : "&tr=") + announce, c.name);
    Outcome o = run();
    ASSERT_TRUE(o.result) << o.result.error().text();
    EXPECT_EQ(phasesOf(o), c.phases);
    EXPECT_TRUE(shownMidway(o, data.size(), c.phases.back()));
    EXPECT_EQ(job->Name, c.name);
    EXPECT_EQ(readFile(e->saveDir() + "/" + c.name), data);
    EXPECT_GE(origin.requests("/announce/" + c.name), 1);
  }
}

// aria2c ends with success when it cannot use the metainfo it fetched, and writes nothing; a job
// resumed that way has the part an earlier run fetched in its folder, which is no result.
TEST_F(TorrentJobTest, AMetainfoThatCannotBeUsedSaysTheTorrentFileIsNotValid) {
  std::string a = content(30000, 10), b = content(40000, 11);
  const std::string metainfo = readFile(folderTorrent("Bad", a, b));
  std::string withoutPieces = metainfo;
  auto pieces = withoutPieces.find("6:pieces");
  ASSERT_NE(pieces, std::string::npos);
  withoutPieces.replace(pieces, 8, "6:pieceZ");
  for (const std::string& bad : {std::string("<html>not a torrent</html>"), metainfo.substr(0, metainfo.size() / 2),
                                 withoutPieces})
    for (bool resumed : {false, true}) {
      SCOPED_TRACE(bad.substr(0, 30) + (resumed ? " (resumed)" : ""));
      writeFile(torrents + "/bad.torrent", bad);
      origin.serve("/bad.torrent", {.file = torrents + "/bad.torrent"});
      torrentJob(origin.url("/bad.torrent"), "bad");
      if (resumed) writeFile(out() + "/Bad/a.bin", a.substr(0, 1000));
      Outcome o = run();
      ASSERT_FALSE(o.result);
      EXPECT_EQ(o.result.error().text(), notValid);
      EXPECT_FALSE(fs::exists(e->saveDir() + "/Bad"));
    }
}

TEST_F(TorrentJobTest, ATorrentLinkThatIsNotFoundFails) {
  torrentJob(origin.url("/missing.torrent"));
  Outcome o = run();
  ASSERT_FALSE(o.result);
  EXPECT_EQ(o.result.error().text(), notDownloaded);
  EXPECT_TRUE(fs::is_directory(out()));
  EXPECT_EQ(job->Lanes, 0);
}

// A small file system of its own, mounted in this test's mount namespace (root only).
class FullDisk {
 public:
  explicit FullDisk(const std::string& at) : at_(at) {
    fs::create_directories(at);
    mounted_ = ::mount("tmpfs", at.c_str(), "tmpfs", 0, "size=1m") == 0;
  }
  ~FullDisk() {
    if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }
  // Makes room, keeping what the file system holds.
  bool grow() { return ::mount("tmpfs", at_.c_str(), "tmpfs", MS_REMOUNT, "size=8m") == 0; }

 private:
  std::string at_;
  bool mounted_ = false;
};

// A full disk leaves aria2c's control file cut short, and aria2c refuses to start from such a file:
// once there is room, the next run goes on from the pieces the first one wrote.
TEST_F(TorrentJobTest, AFullDiskSaysSoAndTheNextRunGoesOnFromTheDataAlreadyFetched) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root";
  FullDisk disk(dir / "small");
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a small file system here";
  std::string data = content(2 << 20, 16);
  std::string url = singleFileTorrent("full.bin", data);
  e.reset();
  test::TempDir small(dir / "small");
  e = test::openTestEngine(small);
  ASSERT_TRUE(e);
  admitLoopback();
  torrentJob(url, "full");
  Outcome full = run();
  ASSERT_FALSE(full.result);
  EXPECT_EQ(full.result.error().text(), "Not enough disk space. Free some space and retry.");
  auto kept = plainFileSize(out() + "/full.bin");
  ASSERT_TRUE(kept && *kept > 0);
  std::size_t seenBefore = origin.seen("/seed/full.bin").size();

  ASSERT_TRUE(disk.grow());
  Outcome resumed = run();
  ASSERT_TRUE(resumed.result) << resumed.result.error().text();
  EXPECT_EQ(readFile(e->saveDir() + "/full.bin"), data);
  EXPECT_LT(askedSince("full.bin", seenBefore), static_cast<std::int64_t>(data.size()) - (256 << 10))
      << "the second run fetched again what the first had written";
  e.reset();
}

TEST_F(TorrentJobTest, APausedRunContinuesFromItsDataAndFinishesWithTheRightBytes) {
  std::string data = content(512 << 10, 7);
  torrentJob(singleFileTorrent("resume.bin", data, 128 << 10), "resume");
  Context first;
  Outcome paused = run(first, [](const Sample& s) { return s.done >= (128 << 10); });
  ASSERT_FALSE(paused.result);
  EXPECT_TRUE(first.stopped());
  EXPECT_EQ(test::aria2Processes(), 0);
  EXPECT_TRUE(fs::exists(out() + "/resume.bin"));
  // What the stopped aria2c left is a whole control file, and nothing shorter is.
  std::string control = readFile(out() + "/resume.bin.aria2");
  EXPECT_TRUE(wholeControlFile(control));
  for (std::size_t cut = 0; cut < control.size(); ++cut)
    EXPECT_FALSE(wholeControlFile(control.substr(0, cut))) << cut;
  EXPECT_FALSE(wholeControlFile(control + '\0'));
  std::size_t seenBefore = origin.seen("/seed/resume.bin").size();
  std::int64_t doneBefore;
  {
    std::lock_guard lk(e->mu);
    doneBefore = job->Done;
  }

  Outcome resumed = run();
  ASSERT_TRUE(resumed.result) << resumed.result.error().text();
  EXPECT_EQ(readFile(e->saveDir() + "/resume.bin"), data);
  EXPECT_GE(resumed.samples.front().done, doneBefore);
  // The second run asked only for what the first had not written.
  EXPECT_LT(askedSince("resume.bin", seenBefore), static_cast<std::int64_t>(data.size()));
}

}  // namespace
}  // namespace marvolin
