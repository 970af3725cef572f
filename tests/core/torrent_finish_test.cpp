/*
 * Runs finishTorrent on hand-made "out" folders and checks what reaches the download folder, what
 * the job record says and what stays behind. The fixture opens an engine in a temporary folder and
 * prepares a running torrent job with an empty "out"; a test fills it, may change the download
 * folder or the context, and then calls finish(). The outcome depends on the usable entries at the
 * top: none is an error, a single file or folder keeps its own name, and several go into one
 * folder named after the job. Two tests place onto another file system and are skipped where there
 * is none.
 */
#include "engine/torrent_finish.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <set>

#include "tests/support/temp_dir.h"
#include "tests/support/test_engine.h"
#include "tests/support/test_files.h"

namespace marvolin {
namespace {

namespace fs = std::filesystem;

using test::readFile;
using test::writeFile;

// Every path below `root`, relative, with "/" after folders and "@" after links.
std::set<std::string> treeOf(const std::string& root) {
  std::set<std::string> out;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    std::string rel = fs::relative(it->path(), root).string();
    // This test has to come first: is_directory follows links, so a link to a folder would
    // otherwise be shown as a folder.
    if (it->is_symlink())
      rel += "@";
    else if (it->is_directory())
      rel += "/";
    out.insert(rel);
  }
  return out;
}

class FinishTorrentTest : public ::testing::Test {
 protected:
  FinishTorrentTest() {
    job->ID = "0123456789abcdef01234567";
    job->Name = "My Torrent";
    job->Mode = mode::torrent;
    job->Status = status::running;
    fs::create_directories(out());
  }
  std::string out() const { return e->jobDir(job->ID) + "/out"; }
  std::string downloads() const { return e->saveDir(); }
  Result<> finish() { return finishTorrent(*e, ctx, job, out()); }
  // A folder on another file system than the engine's, or none when there is no such place.
  std::unique_ptr<test::TempDir> otherVolume() const {
    // Where /dev/shm is missing the caller gets null and skips its test.
    if (!fs::is_directory("/dev/shm")) return nullptr;
    auto other = std::make_unique<test::TempDir>("/dev/shm");
    struct stat a {
    }, b{};
    // The folder may exist and still lie on the same file system as the engine's. Equal device
    // numbers mean a rename would work and the copy would never be tried, so that case also
    // returns null.
    if (::stat(other->path().c_str(), &a) != 0 || ::stat(dir.path().c_str(), &b) != 0 || a.st_dev == b.st_dev)
      return nullptr;
    return other;
  }

  // The job's mark in a placed folder, there until the finished record is saved.
  const std::string mark = ".vorn-0123456789abcdef01234567";
  // The order of these members matters: the engine is opened in dir, and since members are
  // destroyed in reverse, it is released before the folder is.
  test::TempDir dir;
  std::unique_ptr<Engine> e = test::openTestEngine(dir);
  JobPtr job = std::make_shared<Job>();
  Context ctx;
};

TEST_F(FinishTorrentTest, NothingButControlFilesLinksAndHiddenEntriesIsNoResult) {
  writeFile(out() + "/file.bin.aria2", "control");
  writeFile(out() + "/meta.torrent", "d4:infoe");
  writeFile(out() + "/.hidden", "x");
  // At the top of "out" a folder with this ending is no result, even with a file inside. Deeper in
  // a tree such a folder is kept as content, as a later test shows.
  fs::create_directories(out() + "/folder.aria2");
  writeFile(out() + "/folder.aria2/inside.bin", "data");
  fs::create_symlink("/etc", out() + "/etc-link");
  // The tree is recorded before the call so that the refusal can be shown to delete nothing and to
  // leave no mark.
  auto before = treeOf(out());
  auto r = finish();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "The torrent finished without any files.");
  EXPECT_EQ(treeOf(out()), before);
}

TEST_F(FinishTorrentTest, OneFileGoesThroughFinishUnderItsOwnName) {
  writeFile(out() + "/song.flac", "abc");
  writeFile(out() + "/song.flac.aria2", "control");
  // The older file holds the name, so the new one must become "song (2).flac" and must not
  // overwrite it.
  writeFile(downloads() + "/song.flac", "older");
  ASSERT_TRUE(finish());
  EXPECT_EQ(job->Name, "song (2).flac");
  EXPECT_EQ(readFile(downloads() + "/song (2).flac"), "abc");
  // This is the well-known SHA-256 digest of "abc".
  EXPECT_EQ(job->SHA256, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(job->Size, 3);
  EXPECT_TRUE(fs::exists(e->jobDir(job->ID))) << "kept until the finished record is saved";
}

TEST_F(FinishTorrentTest, OneTopFolderIsPlacedAsThatFolderWithoutControlFiles) {
  writeFile(out() + "/Album/cd1/a.ogg", "12345");
  writeFile(out() + "/Album/b.ogg", "678");
  writeFile(out() + "/Album/b.ogg.aria2", "control");
  // A control file beside the folder does not count as a second entry; otherwise the result would
  // be wrapped in a folder named "My Torrent".
  writeFile(out() + "/Album.aria2", "control");
  ASSERT_TRUE(finish());
  EXPECT_EQ(job->Name, "Album");
  EXPECT_EQ(job->Dir, downloads());
  // The sum of 5 and 3 bytes; the control files add nothing.
  EXPECT_EQ(job->Size, 8);
  EXPECT_EQ(job->Done, 8);
  // Placing does not finish the job: it stays in verifying, and the work folder and the mark stay
  // with it, so a crash before the next save can still be sorted out at start-up.
  EXPECT_EQ(job->Status, status::verifying);
  EXPECT_EQ(treeOf(downloads() + "/Album"), (std::set<std::string>{mark, "b.ogg", "cd1/", "cd1/a.ogg"}));
  EXPECT_TRUE(fs::exists(e->jobDir(job->ID))) << "kept until the finished record is saved";
}

TEST_F(FinishTorrentTest, SeveralEntriesBecomeOneFolderNamedAfterTheJobUnderAFreeName) {
  // The colon is replaced by an underscore before a free name is sought. A folder has "My_Torrent"
  // and a file has "My_Torrent (2)", so the result is number 3.
  job->Name = "My:Torrent";
  writeFile(out() + "/a.txt", "aa");
  writeFile(out() + "/docs/b.txt", "bbb");
  writeFile(out() + "/a.txt.aria2", "control");
  fs::create_directories(downloads() + "/My_Torrent");
  writeFile(downloads() + "/My_Torrent (2)", "a file takes the name too");
  ASSERT_TRUE(finish());
  EXPECT_EQ(job->Name, "My_Torrent (3)");
  EXPECT_EQ(job->Size, 5);
  EXPECT_EQ(treeOf(downloads() + "/My_Torrent (3)"),
            (std::set<std::string>{mark, "a.txt", "docs/", "docs/b.txt"}));
  EXPECT_TRUE(fs::is_empty(downloads() + "/My_Torrent"));
}

// aria2c never makes links: any found in "out" are not placed, and neither a link nor a folder
// named like a control file is followed or removed as one.
TEST_F(FinishTorrentTest, LinksAreNotPlacedAndFoldersNamedLikeControlFilesStayFolders) {
  test::TempDir outside;
  writeFile(outside / "secret", "do not touch");
  writeFile(out() + "/data/a.bin", "1234");
  fs::create_symlink(outside / "secret", out() + "/data/secret-link");
  fs::create_symlink(outside.path(), out() + "/data/outside-link");
  fs::create_directories(out() + "/data/keep.aria2");
  writeFile(out() + "/data/keep.aria2/c.bin", "56");
  // A link at the top is not counted either, so "data" is still the single entry and gives the job
  // its name.
  fs::create_symlink(outside.path(), out() + "/top-link");
  ASSERT_TRUE(finish());
  EXPECT_EQ(job->Name, "data");
  // Four bytes from a.bin and two from the file in "keep.aria2".
  EXPECT_EQ(job->Size, 6);
  EXPECT_EQ(treeOf(downloads() + "/data"),
            (std::set<std::string>{mark, "a.bin", "keep.aria2/", "keep.aria2/c.bin"}));
  EXPECT_EQ(readFile(outside / "secret"), "do not touch");
  EXPECT_EQ(treeOf(outside.path()), (std::set<std::string>{"secret"}));
}

TEST_F(FinishTorrentTest, AnOutFolderThatIsALinkIsRefused) {
  test::TempDir elsewhere;
  writeFile(elsewhere / "a.bin", "x");
  writeFile(elsewhere / "b.bin", "y");
  // "out" is still empty, so a plain remove is enough to make room for the link.
  fs::remove(out());
  fs::create_symlink(elsewhere.path(), out());
  EXPECT_FALSE(finish());
  // The linked folder must look untouched: no file moved out of it and no mark written into it.
  EXPECT_EQ(treeOf(elsewhere.path()), (std::set<std::string>{"a.bin", "b.bin"}));
  EXPECT_FALSE(fs::exists(downloads() + "/My Torrent"));
  EXPECT_FALSE(fs::exists(downloads() + "/a.bin"));
}

TEST_F(FinishTorrentTest, ADownloadFolderThatCannotBeMadeFailsWithItsSentence) {
  writeFile(dir / "plain", "a file where a folder should be");
  // The path leads through a plain file, so the folder cannot be created, whoever runs the test.
  e->state.Folder = dir / "plain/sub";
  writeFile(out() + "/a.txt", "a");
  writeFile(out() + "/b.txt", "b");
  auto r = finish();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "Cannot use the download folder. Choose another in Settings.");
  EXPECT_TRUE(fs::exists(out() + "/a.txt"));
}

// Across file systems the rename fails and the tree is copied instead, control files left behind.
TEST_F(FinishTorrentTest, ARenameThatFailsLeadsToACopy) {
  auto other = otherVolume();
  if (!other) GTEST_SKIP() << "no file system beside the test folder's in /dev/shm";
  e->state.Folder = *other / "downloads";
  writeFile(out() + "/Set/a.bin", std::string(3 << 20, 'a'));
  writeFile(out() + "/Set/a.bin.aria2", "control");
  // An empty folder has no file that would bring it along, so the copy has to create it for its
  // own sake; the link beside it is left out.
  fs::create_directories(out() + "/Set/empty");
  fs::create_symlink("/etc/passwd", out() + "/Set/link");
  ASSERT_TRUE(finish());
  EXPECT_EQ(job->Name, "Set");
  EXPECT_EQ(job->Size, 3 << 20);
  EXPECT_EQ(treeOf(*other / "downloads/Set"), (std::set<std::string>{mark, "a.bin", "empty/"}));
  EXPECT_FALSE(fs::exists(*other / ("downloads/" + mark))) << "the staged copy was placed by renaming it";
  EXPECT_TRUE(fs::exists(e->jobDir(job->ID))) << "kept until the finished record is saved";
}

TEST_F(FinishTorrentTest, ACopyStoppedMidwayLeavesNothingBehindAndKeepsOut) {
  auto other = otherVolume();
  if (!other) GTEST_SKIP() << "no file system beside the test folder's in /dev/shm";
  e->state.Folder = other->path();
  writeFile(out() + "/a.bin", "a");
  writeFile(out() + "/b.bin", "b");
  // The stop is requested before finish() begins, so the copy meets it without any timing between
  // threads.
  ctx.stop();
  auto r = finish();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), ctx.reason().text());
  EXPECT_FALSE(fs::exists(*other / "My Torrent"));
  EXPECT_FALSE(fs::exists(*other / mark)) << "no part of the copy stays";
  // The mark is in "out" although nothing was placed: the tree is marked before it is copied, and
  // the mark stays with the files for the next try.
  EXPECT_EQ(treeOf(out()), (std::set<std::string>{mark, "a.bin", "b.bin"}));
}

}  // namespace
}  // namespace marvolin
