// aria2c's control files as the next run finds them: whole, cut short, or missing beside data.
#include "engine/torrent_resume.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/temp_dir.h"
#include "tests/support/test_files.h"

namespace marvolin {
namespace {

namespace fs = std::filesystem;

// Writes the highest byte first: the shift starts at 8 * (width - 1) and falls to 0, so
// bigEndian(32768, 4) gives 00 00 80 00. Bits of n above the width are dropped.
std::string bigEndian(std::uint64_t n, int width) {
  std::string out;
  for (int i = width - 1; i >= 0; --i) out += static_cast<char>(n >> (8 * i) & 0xff);
  return out;
}

// A control file of version 1 with a 20-byte info hash, a 2-byte bitfield and one piece in flight.
std::string controlFile() {
  // Each length must match the bytes behind it: 20 for the hash, 2 for the bitfield, 1 for the
  // bitfield of the piece in flight. The whole comes to 73 bytes, and the tests below cut and
  // patch it by offset.
  return bigEndian(1, 2) + bigEndian(1, 4) + bigEndian(20, 4) + std::string(20, 'h') + bigEndian(32768, 4) +
         bigEndian(65536, 8) + bigEndian(0, 8) + bigEndian(2, 4) + "\xff\x80" + bigEndian(1, 4) +
         bigEndian(1, 4) + bigEndian(32768, 4) + bigEndian(1, 4) + "\x03";
}

TEST(WholeControlFile, AcceptsExactlyWhatItsLengthsAnnounce) {
  const std::string whole = controlFile();
  EXPECT_TRUE(wholeControlFile(whole));
  // Tries each shorter prefix, from the empty file up to 72 of the 73 bytes, so a cut on a field
  // boundary is refused like one inside a field.
  for (std::size_t cut = 0; cut < whole.size(); ++cut) EXPECT_FALSE(wholeControlFile(whole.substr(0, cut))) << cut;
  EXPECT_FALSE(wholeControlFile(whole + "x"));
  std::string version0 = whole;
  version0[1] = 0;
  EXPECT_FALSE(wholeControlFile(version0)) << "aria2c writes version 1 only";
  std::string hugeBitfield = whole;
  // The sum is 50, where the length of the bitfield starts. It now announces 4294967295 bytes in a
  // 73-byte file, a value that would wrap if a check added to it in 32 bits.
  hugeBitfield.replace(2 + 4 + 4 + 20 + 4 + 8 + 8, 4, bigEndian(0xffffffff, 4));
  EXPECT_FALSE(wholeControlFile(hugeBitfield));
}

TEST(PrepareResume, RemovesControlFilesCutShortAndAsksForAPieceCheckOfDataWithoutOne) {
  struct Case {
    std::string name;
    std::vector<std::pair<std::string, std::string>> files;  // relative path, content
    // The answer expected of prepareResume: true where data lies there without a whole control
    // file.
    bool check;
    std::vector<std::string> kept;  // control files still there
  };
  const std::string whole = controlFile();
  // The cut at 30 bytes falls right behind the hash (2 + 4 + 4 + 20), so all the fields that are
  // present are complete and only the missing rest gives it away.
  const std::vector<Case> cases = {
      {"Nothing", {}, false, {}},
      {"WholeControlFile", {{"a.bin", "data"}, {"a.bin.aria2", whole}}, false, {"a.bin.aria2"}},
      {"EmptyControlFile", {{"a.bin", "data"}, {"a.bin.aria2", ""}}, true, {}},
      {"CutControlFile", {{"a.bin", "data"}, {"a.bin.aria2", whole.substr(0, 30)}}, true, {}},
      {"NoControlFile", {{"a.bin", "data"}}, true, {}},
      {"FolderWithWholeControlFile", {{"Album/x.bin", "data"}, {"Album.aria2", whole}}, false, {"Album.aria2"}},
      {"ControlFileWithoutData", {{"gone.bin.aria2", ""}}, false, {}},
      {"HiddenAndTorrentFilesAreNoData", {{".hidden", "x"}, {"t.torrent", "x"}}, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir out;
    for (const auto& [path, content] : c.files) test::writeFile(out / path, content);
    auto check = prepareResume(out.path());
    ASSERT_TRUE(check) << check.error().text();
    EXPECT_EQ(*check, c.check);
    // The listing stays at the top level and has no fixed order; the plain comparison works
    // because no case has more than one control file.
    std::vector<std::string> kept;
    for (const auto& entry : fs::directory_iterator(out.path()))
      if (entry.path().extension() == ".aria2") kept.push_back(entry.path().filename().string());
    EXPECT_EQ(kept, c.kept);
    for (const auto& [path, content] : c.files)
      if (!path.ends_with(".aria2")) EXPECT_TRUE(fs::exists(out / path)) << "data is never removed";
  }
}

}  // namespace
}  // namespace marvolin
