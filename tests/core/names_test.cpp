#include "model/names.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/random.h"

namespace marvolin {
namespace {

struct CleanCase {
  std::string in, want;
};

class CleanTest : public testing::TestWithParam<CleanCase> {};

TEST_P(CleanTest, GivesSafeName) { EXPECT_EQ(clean(GetParam().in), GetParam().want); }

INSTANTIATE_TEST_SUITE_P(
    Names, CleanTest,
    testing::Values(CleanCase{"", "download"}, CleanCase{" . .. ", "download"}, CleanCase{".", "download"},
                    CleanCase{"a/b:c", "a_b_c"}, CleanCase{"<>:\"/\\|?*", "_________"},
                    CleanCase{"  .report.pdf. ", "report.pdf"},
                    // Device names, whatever the case and extension; longer stems are ordinary names.
                    CleanCase{"con.txt", "_con.txt"}, CleanCase{"Com1", "_Com1"},
                    CleanCase{"LPT9.tar.gz", "_LPT9.tar.gz"}, CleanCase{"clock$", "_clock$"},
                    CleanCase{"CONOUT$.log", "_CONOUT$.log"}, CleanCase{"nul", "_nul"},
                    CleanCase{"com10.txt", "com10.txt"}, CleanCase{"console.txt", "console.txt"},
                    CleanCase{"comX.txt", "_comX.txt"},
                    // Control characters of the Latin-1 range and invisible format characters.
                    CleanCase{"a\tb\x7f"
                              "c\u0085d",
                              "a_b_c_d"},
                    CleanCase{"x\u00ady\u200bz\u202e\u2064\u2066\ufeff", "x_y_z____"},
                    CleanCase{"flag\U000E0041.txt", "flag_.txt"},
                    // Letters beyond ASCII stay; broken UTF-8 becomes U+FFFD, byte by byte.
                    CleanCase{"café ü.mp4", "café ü.mp4"},
                    CleanCase{"a\xff"
                              "b",
                              "a\uFFFDb"},
                    CleanCase{"a\xe2\x82", "a\uFFFD\uFFFD"}, CleanCase{"\xc0\xaf", "\uFFFD\uFFFD"},
                    CleanCase{"\xed\xa0\x80", "\uFFFD\uFFFD\uFFFD"}));

TEST(Clean, KeepsShortExtensionOfLongName) {
  std::string name = clean(std::string(300, 'a') + ".mp4");
  EXPECT_EQ(name, std::string(170, 'a') + ".mp4");
  EXPECT_EQ(name.size(), 174u);
}

TEST(Clean, DropsLongExtension) {
  std::string ext = "." + std::string(18, 'e');  // 19 bytes
  EXPECT_EQ(clean(std::string(300, 'a') + ext), std::string(170, 'a'));
  std::string ext18 = "." + std::string(17, 'e');
  EXPECT_EQ(clean(std::string(300, 'a') + ext18), std::string(170, 'a') + ext18);
}

TEST(Clean, ShortensFrom196Bytes) {
  EXPECT_EQ(clean(std::string(195, 'b')), std::string(195, 'b'));
  EXPECT_EQ(clean(std::string(196, 'b')), std::string(170, 'b'));
}

TEST(Clean, NeverCutsACharacter) {
  // 169 ASCII bytes, then two-byte letters: the cut after 170 bytes falls inside the first letter.
  std::string letters;
  for (int i = 0; i < 20; ++i) letters += "\u00e9";
  EXPECT_EQ(clean(std::string(169, 'a') + letters), std::string(169, 'a'));
}

struct LinkCase {
  std::string link;
  bool ok;
};

class ValidTest : public testing::TestWithParam<LinkCase> {};

TEST_P(ValidTest, AcceptsOnlyCompleteWebLinks) {
  auto r = valid(GetParam().link);
  EXPECT_EQ(r.has_value(), GetParam().ok) << GetParam().link;
  if (!r) {
    EXPECT_EQ(r.error().text(), "Enter a complete HTTP or HTTPS link without credentials.");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Links, ValidTest,
    testing::Values(LinkCase{"https://example.com/file.zip", true},
                    LinkCase{"http://10.0.0.1:8080/a?b=c#d", true}, LinkCase{"HTTPS://EXAMPLE.COM/X", true},
                    LinkCase{"https://[::1]:443/", true},
                    LinkCase{"https://example.com/a b|c?q=[1]&r=é", true},
                    LinkCase{"ftp://example.com/file", false}, LinkCase{"https:///path", false},
                    LinkCase{"https://:443/path", false}, LinkCase{"https://user:secret@example.com/", false},
                    LinkCase{"https://user@example.com/", false}, LinkCase{"https://@example.com/", false},
                    LinkCase{"example.com/file", false}, LinkCase{"mailto:someone@example.com", false},
                    LinkCase{"https://example.com/\n", false}, LinkCase{"https://exa mple.com/", false},
                    LinkCase{"https://example.com/%zz", false}, LinkCase{"", false}));

TEST(Valid, GivesLowerCaseSchemeAndEncodedLink) {
  auto r = valid("HTTPS://Example.com/a b");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->scheme(), "https");
  EXPECT_EQ(r->host(), "Example.com");
  EXPECT_EQ(r->buffer(), "https://Example.com/a%20b");
}

TEST(EncodeLink, EncodesAfterTheAuthorityOnly) {
  struct Case {
    std::string in, want;
  };
  for (const Case& c :
       {Case{"https://ex ample.com/a b?q=|#é", "https://ex ample.com/a%20b?q=%7C#%C3%A9"},
        Case{"//host/x y", "//host/x%20y"}, Case{"/p q?u=http://h/a b", "/p%20q?u=http://h/a%20b"},
        Case{"a b/c", "a%20b/c"}, Case{"https://example.com/%41", "https://example.com/%41"}})
    EXPECT_EQ(encodeLink(c.in), c.want) << c.in;
}

TEST(Valid, LimitsLength) {
  std::string base = "https://example.com/";
  EXPECT_TRUE(valid(base + std::string(16384 - base.size(), 'a')));
  EXPECT_FALSE(valid(base + std::string(16385 - base.size(), 'a')));
}

struct MagnetCase {
  std::string text;
  bool ok;
};

class MagnetTest : public testing::TestWithParam<MagnetCase> {};

TEST_P(MagnetTest, RecognisesBitTorrentMagnets) { EXPECT_EQ(magnet(GetParam().text), GetParam().ok); }

INSTANTIATE_TEST_SUITE_P(
    Magnets, MagnetTest,
    testing::Values(MagnetCase{"magnet:?xt=urn:btih:abc&dn=x", true},
                    MagnetCase{"MAGNET:?XT=URN:BTIH:ABC", true},
                    MagnetCase{"magnet:?dn=x&xt=urn:btmh:1220abc", true},
                    MagnetCase{"magnet:?xt=urn:sha1:abc", false}, MagnetCase{"magnet:xt=urn:btih:abc", false},
                    MagnetCase{" magnet:?xt=urn:btih:abc", false},
                    MagnetCase{"magnet:?xt=urn:btih:" + std::string(16384 - 20, 'a'), true},
                    MagnetCase{"magnet:?xt=urn:btih:" + std::string(16385 - 20, 'a'), false}));

TEST(Random, GivesLowerCaseHex) {
  for (int n : {12, 24}) {
    std::string token = random(n);
    EXPECT_EQ(token.size(), static_cast<std::size_t>(2 * n));
    EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos) << token;
  }
  EXPECT_NE(random(12), random(12));
}

}  // namespace
}  // namespace marvolin
