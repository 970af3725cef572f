#include "engine/torrent_file.h"

#include <gtest/gtest.h>

namespace marvolin {
namespace {

const char* const notATorrent = "That file is not a torrent.";

std::string name(std::string_view metainfo) {
  auto r = torrentName(metainfo);
  return r ? *r : "error: " + r.error().text();
}

TEST(TorrentFile, ReadsTheNameOfTheInfoDictionary) {
  const std::pair<std::string, std::string> cases[] = {
      {"d8:announce3:url4:infod6:lengthi5e4:name8:disk.iso12:piece lengthi16384e6:pieces0:ee", "disk.iso"},
      // A folder torrent: lists of dictionaries of lists before the name; keys after it.
      {"d4:infod5:filesld6:lengthi-1e4:pathl1:a5:b.bineee4:name6:folder4:zzzzi0eee", "folder"},
      {"d4:infod4:name10:sp:ace d.xe8:url-listl3:abcee", "sp:ace d.x"},
  };
  for (const auto& [metainfo, want] : cases) EXPECT_EQ(name(metainfo), want) << metainfo;
}

TEST(TorrentFile, RefusesWhatIsNoCompleteMetainfo) {
  const std::string deep = "d4:info" + std::string(100, 'l') + std::string(100, 'e') + "e";
  const std::string cases[] = {
      "",
      "not a torrent",
      "d8:announce3:urle",                         // no info
      "d4:info4:name4:namee",                      // info is no dictionary
      "d4:infod6:lengthi5eee",                     // no name
      "d4:infod4:name0:ee",                        // an empty name
      "d4:infod4:namei5eee",                       // a name that is no string
      "d4:infod4:name8:disk.isoee trailing",       // bytes after the end
      "d4:infod4:name99:disk.isoee",               // a string longer than the file
      "d4:infod4:name8:disk.iso",                  // cut short
      "d4:infod1:xi12x3ee4:name1:aee",             // a broken integer
      "d4:infod1:xie4:name1:aee",                  // an integer without digits
      "di5e4:infod4:name1:aeee",                   // a key that is no string
      "d4:infod4:name99999999999:xee",             // a length of eleven digits
      deep,                                        // nested beyond any torrent
  };
  for (const auto& metainfo : cases) EXPECT_EQ(name(metainfo), std::string("error: ") + notATorrent) << metainfo;
}

// Every cut and every byte changed to one of bencode's own characters: a name or the refusal,
// never a read past the end (the sanitizer build watches that).
TEST(TorrentFile, CutsAndChangedBytesGiveANameOrTheRefusal) {
  const std::string metainfo = "d8:announce3:url4:infod5:filesld6:lengthi5e4:pathl1:aeee4:name6:folderee";
  ASSERT_EQ(name(metainfo), "folder");
  for (std::size_t cut = 0; cut < metainfo.size(); ++cut)
    EXPECT_EQ(name(metainfo.substr(0, cut)), std::string("error: ") + notATorrent) << cut;
  for (std::size_t at = 0; at < metainfo.size(); ++at)
    for (char c : std::string_view("dleix:0-9\xff")) {
      std::string changed = metainfo;
      changed[at] = c;
      std::string got = name(changed);
      EXPECT_TRUE(got == std::string("error: ") + notATorrent || !got.starts_with("error")) << changed;
    }
}

}  // namespace
}  // namespace marvolin
