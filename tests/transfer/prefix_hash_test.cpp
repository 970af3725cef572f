// The SHA-256 taken while a download arrives: how far the file is finished without a gap, and a
// digest that matches the file's own however the ranges came in.
#include "transfer/prefix_hash.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <random>

#include "base/context.h"
#include "base/text.h"
#include "platform/crypto.h"
#include "platform/file.h"
#include "tests/support/temp_dir.h"

namespace marvolin {
namespace {

std::string sha256Of(std::string_view data) {
  Sha256 md;
  md.update(data);
  auto out = md.finish();
  return hexLower(std::string_view(reinterpret_cast<const char*>(out.data()), out.size()));
}

TEST(FinishedPrefix, RunsFromTheFirstByteWithoutAGap) {
  struct Case {
    const char* what;
    std::vector<Part> parts;
    std::int64_t want;
  };
  const std::vector<Case> cases = {
      {"nothing yet", {{0, 0, 100}}, 0},
      {"the first range part way", {{0, 40, 100}}, 40},
      {"later ranges done, the first not", {{0, 10, 50}, {50, 100, 100}}, 10},
      {"split ranges listed out of order", {{50, 80, 100}, {0, 50, 50}}, 80},
      {"a gap in the middle", {{0, 30, 30}, {60, 100, 100}, {30, 40, 60}}, 40},
      {"all done", {{30, 100, 100}, {0, 30, 30}}, 100},
  };
  for (const Case& c : cases) EXPECT_EQ(finishedPrefix(c.parts, true, 999), c.want) << c.what;
  EXPECT_EQ(finishedPrefix({}, false, 123), 123) << "one stream grows the file from its start";
}

// Ranges written in a random order while the hash follows: its digest is the file's.
TEST(PrefixHashTest, GivesTheDigestOfTheFileWhateverOrderTheRangesCameIn) {
  test::TempDir dir;
  const std::string path = dir / "payload.part";
  constexpr std::int64_t size = 3 * 1024 * 1024 + 17, step = 64 * 1024 + 3;
  std::string body(size, '\0');
  std::mt19937 random(7);
  for (char& c : body) c = static_cast<char>(random());
  auto file = OutputFile::open(path);
  ASSERT_TRUE(file);
  ASSERT_TRUE((*file)->allocate(size));
  std::mutex mu;
  std::vector<Part> parts;
  for (std::int64_t at = 0; at < size; at += step) parts.push_back({at, at, std::min(size, at + step)});
  std::shuffle(parts.begin(), parts.end(), random);
  PrefixHash hash(
      [&] {
        std::lock_guard lk(mu);
        return finishedPrefix(parts, true, 0);
      },
      path);
  for (std::size_t i = 0; i < parts.size(); ++i) {
    Part p;
    {
      std::lock_guard lk(mu);
      p = parts[i];
    }
    ASSERT_TRUE((*file)->writeAt(p.Start, std::string_view(body).substr(p.Start, p.End - p.Start)));
    std::lock_guard lk(mu);
    parts[i].Pos = p.End;
  }
  Context ctx;
  auto digest = hash.digestOf(ctx, size);
  ASSERT_TRUE(digest);
  EXPECT_EQ(digest->bytes, size);
  EXPECT_EQ(digest->hex, sha256Of(body));
}

// A file shorter than the download said cannot give the digest: the caller reads it itself.
TEST(PrefixHashTest, GivesNoDigestForAFileThatIsNotWhatWasAnnounced) {
  test::TempDir dir;
  const std::string path = dir / "payload.part";
  ASSERT_TRUE(writeFile(path, "short", 0600));
  PrefixHash hash([] { return std::int64_t{5}; }, path);
  Context ctx;
  EXPECT_FALSE(hash.digestOf(ctx, 10));
}

}  // namespace
}  // namespace marvolin
