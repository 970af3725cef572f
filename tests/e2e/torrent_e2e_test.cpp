// Torrent links through the real engine and the real aria2c, in a network namespace that holds
// only loopback: added through "/api/do", paused and resumed, and the engine interrupted mid-way.
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/file.h"
#include "platform/programs.h"
#include "tests/e2e/engine_fixture.h"
#include "tests/support/loopback.h"
#include "tests/support/torrents.h"

namespace marvolin::test {
namespace {

using Json = boost::json::object;

class TorrentEndToEnd : public EngineTest {
 protected:
  void SetUp() override {
    if (!loopbackOnly()) GTEST_SKIP() << "needs a network namespace that holds only loopback";
    if (findProgram("aria2c").empty() || findProgram("mktorrent").empty())
      GTEST_SKIP() << "needs aria2c and mktorrent";
    EngineTest::SetUp();
  }

  // A torrent of `data` as "NAME", whose only source is the origin, slowed down to be watched.
  std::string torrentOf(const std::string& name, const std::string& data) {
    std::filesystem::create_directories(dir / "seed");
    std::ofstream(dir / ("seed/" + name), std::ios::binary) << data;
    origin.serve("/seed/" + name, {.file = dir / ("seed/" + name), .throttle = 128 * 1024});
    makeTorrent(dir / ("seed/" + name), dir / (name + ".torrent"), origin.url("/seed/" + name));
    origin.serve("/t/" + name + ".torrent", {.file = dir / (name + ".torrent")});
    return origin.url("/t/" + name + ".torrent");
  }

  // A torrent of the folder FOLDER holding `a` as a.bin and `b` as sub/b.bin, from the origin.
  std::string folderTorrentOf(const std::string& folder, const std::string& a, const std::string& b) {
    std::filesystem::create_directories(dir / ("seed/" + folder + "/sub"));
    std::ofstream(dir / ("seed/" + folder + "/a.bin"), std::ios::binary) << a;
    std::ofstream(dir / ("seed/" + folder + "/sub/b.bin"), std::ios::binary) << b;
    for (std::string file : {"/a.bin", "/sub/b.bin"})
      origin.serve("/seed/" + folder + file, {.file = dir / ("seed/" + folder + file)});
    makeTorrent(dir / ("seed/" + folder), dir / (folder + ".torrent"), origin.url("/seed/"));
    origin.serve("/t/" + folder + ".torrent", {.file = dir / (folder + ".torrent")});
    return origin.url("/t/" + folder + ".torrent");
  }

  // Waits until the job shows some of its bytes while aria2c downloads.
  bool underWay(const std::string& id) {
    return waitFor([&](const Json&) {
      Json j = job(id);
      return j.contains("Done") && j.at("Done").as_int64() > 0 && j.at("Phase") == "Downloading torrent";
    });
  }
};

TEST_F(TorrentEndToEnd, ATorrentLinkDownloadsThroughPauseAndResume) {
  const std::string data = content(512 * 1024, 11);
  std::string id = add(torrentOf("film.bin", data));
  ASSERT_TRUE(underWay(id));
  Json running = job(id);
  EXPECT_EQ(running.at("Mode"), "torrent");
  EXPECT_EQ(running.at("Protocol"), "BitTorrent");
  EXPECT_EQ(running.at("Size").as_int64(), static_cast<std::int64_t>(data.size()));

  EXPECT_EQ(act({{"Action", "pause"}, {"ID", id}}).status, 204);
  ASSERT_TRUE(waitForStatus(id, "paused"));
  EXPECT_EQ(aria2Processes(), 0) << "a paused run left aria2c running";
  EXPECT_EQ(act({{"Action", "resume"}, {"ID", id}}).status, 204);
  ASSERT_TRUE(waitForStatus(id, "finished"));
  Json done = job(id);
  EXPECT_EQ(done.at("Name"), "film.bin");
  EXPECT_EQ(done.at("Size").as_int64(), static_cast<std::int64_t>(data.size()));
  EXPECT_TRUE(readDownload("film.bin") == data);
}

TEST_F(TorrentEndToEnd, ATorrentFileHandedInDownloadsAndGoesWithItsWorkFolder) {
  const std::string data = content(256 * 1024, 13);
  torrentOf("drop.bin", data);
  auto metainfo = readFile(dir / "drop.bin.torrent");
  ASSERT_TRUE(metainfo);
  TestResponse added = api("/api/torrent", *metainfo);
  ASSERT_EQ(added.status, 200) << added.body;
  auto answer = boost::json::parse(added.body);
  std::string id = text(answer.at("ID"));
  ASSERT_TRUE(waitForStatus(id, "finished"));
  EXPECT_EQ(job(id).at("Name"), "drop.bin");
  EXPECT_TRUE(readDownload("drop.bin") == data);
  EXPECT_FALSE(std::filesystem::exists(downloads() + "/.vorn/" + id)) << "the torrent file went with the job's run";
}

TEST_F(TorrentEndToEnd, AnInterruptedEngineEndsAria2cAndKeepsTheRunToContinue) {
  const std::string data = content(512 * 1024, 12);
  std::string id = add(torrentOf("album.bin", data));
  ASSERT_TRUE(underWay(id));
  engine->signal(SIGINT);
  EXPECT_EQ(engine->wait(30), std::optional<int>(0));
  EXPECT_EQ(aria2Processes(), 0) << "aria2c outlived the engine";
  EXPECT_TRUE(std::filesystem::exists(downloads() + "/.vorn/" + id + "/out/album.bin"));

  start();
  EXPECT_EQ(act({{"Action", "resume"}, {"ID", id}}).status, 204);
  ASSERT_TRUE(waitForStatus(id, "finished"));
  EXPECT_TRUE(readDownload("album.bin") == data);
  engine->signal(SIGINT);
  EXPECT_EQ(engine->wait(30), std::optional<int>(0));
  EXPECT_EQ(aria2Processes(), 0);
}

// A killed engine stops nothing itself: its aria2c must still go with it, or it would go on
// writing the job's files, beside the aria2c of the next start.
TEST_F(TorrentEndToEnd, AKilledEngineTakesItsAria2cWithIt) {
  // Large enough that aria2c, left alone, would still be downloading for many seconds.
  const std::string data = content(4 << 20, 13);
  std::string id = add(torrentOf("killed.bin", data));
  ASSERT_TRUE(underWay(id));
  engine->signal(SIGKILL);
  engine->wait(30);
  for (int i = 0; i < 100 && aria2Processes() > 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(aria2Processes(), 0) << "aria2c outlived the killed engine";

  origin.serve("/seed/killed.bin", {.file = dir / "seed/killed.bin"});  // no need to watch any more
  start();
  EXPECT_EQ(act({{"Action", "resume"}, {"ID", id}}).status, 204);
  ASSERT_TRUE(waitForStatus(id, "finished"));
  EXPECT_TRUE(readDownload("killed.bin") == data);
}

TEST_F(TorrentEndToEnd, APlacedFolderWhoseRecordWasNotSavedIsPlacedOnceAfterAKill) {
  const std::string a = content(200 * 1024, 14), b = content(100 * 1024, 15);
  ASSERT_EQ(settings({{"AutoResume", true}}).status, 204);
  std::string id = add(folderTorrentOf("Album", a, b));
  // From here every save fails, as on a full disk: the folder is placed while state.json still
  // holds the job as queued.
  blockSaves();
  ASSERT_TRUE(waitForStatus(id, "finished"));
  EXPECT_TRUE(std::filesystem::exists(downloads() + "/.vorn/" + id)) << "kept until the record is saved";
  engine->signal(SIGKILL);
  engine->wait(30);
  unblockSaves(true);

  start();
  ASSERT_TRUE(waitForStatus(id, "finished"));
  EXPECT_EQ(job(id).at("Name"), "Album");
  std::vector<std::string> placed;
  for (const auto& entry : std::filesystem::directory_iterator(downloads()))
    if (entry.path().filename() != ".vorn") placed.push_back(entry.path().filename());
  EXPECT_EQ(placed, std::vector<std::string>{"Album"}) << "exactly one placed folder";
  EXPECT_TRUE(readDownload("Album/a.bin") == a);
  EXPECT_TRUE(readDownload("Album/sub/b.bin") == b);
  EXPECT_FALSE(std::filesystem::exists(downloads() + "/Album/.vorn-" + id))
      << "the mark goes with the record";
  EXPECT_FALSE(std::filesystem::exists(downloads() + "/.vorn/" + id));
}

}  // namespace
}  // namespace marvolin::test
