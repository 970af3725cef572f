#include "platform/crypto.h"

#include <gtest/gtest.h>

#include <string>

#include "base/text.h"

namespace marvolin {
namespace {

std::string hex(const std::array<unsigned char, 32>& d) {
  return hexLower(std::string_view(reinterpret_cast<const char*>(d.data()), d.size()));
}

TEST(Sha256, StandardVectors) {
  struct Case {
    std::string input;
    const char* digest;
  };
  const Case cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(hex(sha256Of(c.input)), c.digest) << c.input.size() << " bytes";
    // The same digest when fed in uneven pieces.
    Sha256 md;
    ASSERT_TRUE(md.ready());
    for (std::size_t at = 0; at < c.input.size(); at += 4099)
      md.update(std::string_view(c.input).substr(at, 4099));
    EXPECT_EQ(hex(md.finish()), c.digest);
  }
}

TEST(SystemRandom, FillsEveryByteAndDiffersEachTime) {
  std::string a(64, '\0'), b(64, '\0');
  ASSERT_TRUE(systemRandomBytes(reinterpret_cast<unsigned char*>(a.data()), a.size()));
  ASSERT_TRUE(systemRandomBytes(reinterpret_cast<unsigned char*>(b.data()), b.size()));
  EXPECT_NE(a, b);
  EXPECT_NE(a, std::string(64, '\0'));
}

}  // namespace
}  // namespace marvolin
