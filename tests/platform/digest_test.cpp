#include "platform/digest.hpp"

#include <gtest/gtest.h>

#include "support/test_util.hpp"

namespace quorvane::platform {
namespace {

std::string hexDigest(std::string_view input) {
  Sha256Bytes out{};
  EXPECT_TRUE(sha256Digest(input, out));
  return test::toHex(asText(ByteView(out.data(), out.size())));
}

// FIPS 180-2 Appendix B and NIST CAVP SHAVS.
TEST(Sha256, MatchesThePublishedVectors) {
  EXPECT_EQ(hexDigest("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(hexDigest(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(hexDigest("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  EXPECT_EQ(hexDigest(std::string(1000000, 'a')),
            "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(Sha256, ChainHashesTheRawDigestOfEachRound) {
  Sha256Bytes expected{};
  ASSERT_TRUE(sha256Digest(std::string_view("abc"), expected));
  for (int round = 2; round <= 8; ++round) {
    ASSERT_TRUE(sha256Digest(ByteView(expected.data(), expected.size()), expected));
  }
  Sha256Bytes chained{};
  {
    Sha256Stream stream;
    stream.update(std::string_view("ab"));
    stream.update(std::string_view("c"));
    ASSERT_TRUE(stream.finishChain(8, chained));
  }
  EXPECT_EQ(test::toHex(asText(chained.view())), test::toHex(asText(expected.view())));
  Sha256Stream none;
  none.update(std::string_view("abc"));
  EXPECT_FALSE(none.finishChain(0, chained));
}

}  // namespace
}  // namespace quorvane::platform
