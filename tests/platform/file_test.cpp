#include "platform/file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <thread>
#include <vector>

#include "tests/support/temp_dir.h"

namespace marvolin {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

TEST(OutputFile, TakesPositionedWritesFromManyThreads) {
  TempDir dir;
  auto file = OutputFile::open(dir / "payload.part");
  ASSERT_TRUE(file);
  std::vector<std::thread> writers;
  for (int i = 0; i < 8; ++i)
    writers.emplace_back(
        [&, i] { ASSERT_TRUE((*file)->writeAt(i * 1000, std::string(1000, char('a' + i)))); });
  for (auto& t : writers) t.join();
  ASSERT_TRUE((*file)->flush());
  EXPECT_EQ((*file)->size(), 8000);
  char buf[3];
  EXPECT_EQ((*file)->readAt(2999, buf, 3), 3u);
  EXPECT_EQ(std::string(buf, 3), "cdd");
  ASSERT_TRUE((*file)->truncate(10));
  EXPECT_EQ(*readFile(dir / "payload.part"), std::string(10, 'a'));
  // Opening again keeps what is there.
  EXPECT_EQ((*OutputFile::open(dir / "payload.part"))->size(), 10);
  EXPECT_FALSE(OutputFile::createExclusive(dir / "payload.part"));
  // Closed on purpose, once: the descriptor is gone, so a late write fails instead of landing.
  ASSERT_TRUE((*file)->close());
  EXPECT_TRUE((*file)->close());
  EXPECT_FALSE((*file)->writeAt(0, "x"));
  EXPECT_EQ(*readFile(dir / "payload.part"), std::string(10, 'a'));
}

TEST(OutputFile, AllocatesItsFullSizeOrSaysWhyNot) {
  TempDir dir;
  auto file = OutputFile::open(dir / "payload.part");
  ASSERT_TRUE(file);
  ASSERT_TRUE((*file)->allocate(1 << 20));
  EXPECT_EQ((*file)->size(), 1 << 20);
  char buf[4] = {1, 1, 1, 1};
  EXPECT_EQ((*file)->readAt(12345, buf, 4), 4u);
  EXPECT_EQ(std::string(buf, 4), std::string(4, '\0'));
  // More than any file system holds: the error comes now, not halfway through a download.
  auto huge = (*file)->allocate(std::int64_t{1} << 62);
  ASSERT_FALSE(huge);
  EXPECT_TRUE(huge.error().text().starts_with("allocate ")) << huge.error().text();
}

TEST(Files, MarkMissingPaths) {
  TempDir dir;
  auto missing = readFile(dir / "none");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(is(missing.error(), errNotExist()));
  EXPECT_TRUE(ofKind(missing.error(), ErrorKind::notFound));
  EXPECT_EQ(missing.error().code(), ENOENT);
  EXPECT_EQ(missing.error().text(), "open " + (dir / "none") + ": no such file or directory");
  fs::create_directory(dir / "folder");
  auto folder = readFile(dir / "folder");
  ASSERT_FALSE(folder);
  EXPECT_FALSE(is(folder.error(), errNotExist()));
  EXPECT_FALSE(ofKind(folder.error(), ErrorKind::notFound));
  EXPECT_EQ(folder.error().code(), EISDIR);
}

TEST(Files, WriteRenameAndLink) {
  TempDir dir;
  ASSERT_TRUE(writeFile(dir / "a.tmp", "new", 0600));
  ASSERT_TRUE(writeFile(dir / "a", "old", 0644));
  ASSERT_TRUE(renameReplace(dir / "a.tmp", dir / "a"));
  EXPECT_EQ(*readFile(dir / "a"), "new");
  EXPECT_FALSE(exists(dir / "a.tmp"));
  ASSERT_TRUE(hardLink(dir / "a", dir / "b"));
  EXPECT_TRUE(sameFile(dir / "a", dir / "b"));
  ASSERT_TRUE(writeFile(dir / "c", "new", 0600));
  EXPECT_FALSE(sameFile(dir / "a", dir / "c"));
  EXPECT_TRUE(isRegularFile(dir / "c"));
  EXPECT_FALSE(isRegularFile(dir.path()));
}

TEST(Files, MakeAndRemoveTrees) {
  TempDir dir;
  ASSERT_TRUE(makeDirs(dir / "x/y/z", 0700));
  struct stat st {};
  ASSERT_EQ(::stat((dir / "x/y").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_TRUE(makeDirs(dir / "x/y/z", 0700));  // already there
  ASSERT_TRUE(writeFile(dir / "x/y/z/f", "1", 0600));
  EXPECT_FALSE(makeDirs(dir / "x/y/z/f/g", 0700));
  EXPECT_FALSE(makeDirs(dir / "x/y/z/f", 0700));  // a file is in the way
  ASSERT_TRUE(removeAll(dir / "x"));
  EXPECT_FALSE(exists(dir / "x"));
  EXPECT_TRUE(removeAll(dir / "x"));  // missing is fine
}

// Links inside a removed tree go themselves; the folder and file they point at stay whole.
TEST(Files, RemovingATreeTakesItsLinksNotWhatTheyPointAt) {
  TempDir dir;
  ASSERT_TRUE(makeDirs(dir / "outside/inner", 0700));
  ASSERT_TRUE(writeFile(dir / "outside/inner/deep.txt", "deep", 0600));
  ASSERT_TRUE(writeFile(dir / "outside/keep.txt", "keep", 0600));
  ASSERT_TRUE(makeDirs(dir / "work/sub", 0700));
  ASSERT_EQ(::symlink((dir / "outside").c_str(), (dir / "work/linkdir").c_str()), 0);
  ASSERT_EQ(::symlink((dir / "outside/keep.txt").c_str(), (dir / "work/sub/linkfile").c_str()), 0);
  ASSERT_EQ(::symlink((dir / "nowhere").c_str(), (dir / "work/dangling").c_str()), 0);
  ASSERT_TRUE(removeAll(dir / "work"));
  EXPECT_FALSE(exists(dir / "work"));
  EXPECT_EQ(readFile(dir / "outside/keep.txt").value_or(""), "keep");
  EXPECT_EQ(readFile(dir / "outside/inner/deep.txt").value_or(""), "deep");
  // A link given as the tree itself is removed, not emptied.
  ASSERT_EQ(::symlink((dir / "outside").c_str(), (dir / "alias").c_str()), 0);
  ASSERT_TRUE(removeAll(dir / "alias"));
  EXPECT_EQ(readFile(dir / "outside/keep.txt").value_or(""), "keep");
}

TEST(Files, CreatesAndRemovesTemporaryFiles) {
  TempDir dir;
  auto probe = createTempFile(dir.path(), ".vorn-write-");
  ASSERT_TRUE(probe);
  EXPECT_TRUE(fs::path(*probe).filename().string().starts_with(".vorn-write-"));
  EXPECT_TRUE(isRegularFile(*probe));
  ASSERT_TRUE(removeFile(*probe));
  EXPECT_TRUE(fs::is_empty(dir.path()));
  EXPECT_FALSE(createTempFile(dir / "missing", "x"));
}

}  // namespace
}  // namespace marvolin
