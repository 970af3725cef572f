#include "base/shared_string.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "base/json_reader.h"
#include "base/json_writer.h"

namespace marvolin {
namespace {

TEST(SharedStringTest, EqualValuesShareOneCopyThatTheLastHolderFrees) {
  const std::size_t before = SharedString::distinct();
  {
    SharedString a = "downloads.example.com";
    SharedString b = std::string("downloads.") + "example.com";
    EXPECT_EQ(&a.str(), &b.str()) << "one copy of the text";
    EXPECT_EQ(a, b);
    EXPECT_EQ(SharedString::distinct(), before + 1);
    SharedString c = a;
    a.clear();
    b = "mirror.example.org";
    EXPECT_EQ(c, "downloads.example.com") << "a holder keeps the value";
    EXPECT_EQ(SharedString::distinct(), before + 2);
  }
  EXPECT_EQ(SharedString::distinct(), before) << "values without holders are freed";
}

TEST(SharedStringTest, ReadsAndComparesAsTheTextItHolds) {
  SharedString empty, word = "finished";
  EXPECT_TRUE(empty.empty());
  EXPECT_EQ(empty, "");
  EXPECT_EQ(empty.str(), "");
  EXPECT_EQ(SharedString(""), empty) << "the empty text holds nothing";
  EXPECT_EQ(word, "finished");
  EXPECT_EQ(word, std::string("finished"));
  EXPECT_EQ(word, std::string_view("finished"));
  EXPECT_NE(word, "finishe");
  EXPECT_NE(word, SharedString("failed"));
  EXPECT_EQ(word.size(), 8u);
  EXPECT_STREQ(word.c_str(), "finished");
  SharedString moved = std::move(word);
  EXPECT_EQ(moved, "finished");
  moved = moved;  // a holder assigned to itself keeps its value
  EXPECT_EQ(moved, "finished");
}

TEST(SharedStringTest, ReadsAndWritesAsAJsonString) {
  auto doc = parseJson(R"("Downloading torrent")");
  ASSERT_TRUE(doc);
  SharedString phase;
  ASSERT_TRUE(readValue(*doc, phase));
  EXPECT_EQ(phase, "Downloading torrent");
  EXPECT_FALSE(readValue(*parseJson("5"), phase)) << "a number is not text";
  EXPECT_EQ(phase, "Downloading torrent") << "a refused value leaves the field as it was";
  JsonWriter w;
  writeValue(w, phase);
  EXPECT_EQ(w.take(), R"("Downloading torrent")");
}

// Holders on several threads take and drop the same few values; each is freed exactly once.
TEST(SharedStringTest, HoldersOnManyThreadsFreeEachValueOnce) {
  const std::size_t before = SharedString::distinct();
  const std::vector<std::string> words = {"queued", "running", "paused", "finished"};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      std::vector<SharedString> held(16);
      for (int i = 0; i < 20000; ++i) {
        SharedString& slot = held[(i * 7 + t) % held.size()];
        if (i % 3 == 0) slot = held[(i + 5) % held.size()];
        else slot = words[(i + t) % words.size()];
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(SharedString::distinct(), before);
}

}  // namespace
}  // namespace marvolin
