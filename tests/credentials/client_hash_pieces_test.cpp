// The client hash feeds its input to the digest in pieces, the ASCII e-mail lowercased through a
// small buffer; the result must be that of hashing the joined input, at every e-mail length.
#include <gtest/gtest.h>

#include "credentials/client_hash.hpp"
#include "credentials/hex.hpp"
#include "platform/digest.hpp"

namespace quorvane::credentials {
namespace {

std::string joinedHash(const std::string& input) {
  platform::Sha256Bytes digest{};
  EXPECT_TRUE(platform::sha256Chain(std::string_view(input), kClientHashRounds, digest));
  return hexEncode(platform::ByteView(digest.data(), digest.size()));
}

TEST(ClientHashPieces, MatchesTheJoinedInputAcrossTheBufferSize) {
  for (const std::size_t n : {0, 1, 255, 256, 257, 512, 700}) {
    std::string lower, mixed;
    for (std::size_t i = 0; i < n; ++i) {
      const char c = static_cast<char>('a' + i % 26);
      lower.push_back(c);
      mixed.push_back(i % 3 == 0 ? static_cast<char>(c - 'a' + 'A') : c);
    }
    const auto hash = computeClientHash(" \t" + mixed + "\n", "Pass word", "salt");
    ASSERT_TRUE(hash);
    EXPECT_EQ(*hash, joinedHash(lower + "_Pass wordsalt")) << n;
  }
}

TEST(ClientHashPieces, MatchesTheJoinedInputForANonAsciiEmail) {
  const auto hash = computeClientHash(
      "\xE3\x80\x80\xC3\x84"
      "Bc@X\xC3\x84"
      ".org ",
      "pw", "s");
  ASSERT_TRUE(hash);
  EXPECT_EQ(*hash, joinedHash("\xC3\xA4"
                              "bc@x\xC3\xA4.org_pws"));
}

TEST(ClientHashPieces, RefusesInvalidUtf8InAnyArgument) {
  const std::string bad = "a\xC0\xAF";
  EXPECT_FALSE(computeClientHash(bad, "p", "s"));
  EXPECT_FALSE(computeClientHash("e", bad, "s"));
  EXPECT_FALSE(computeClientHash("e", "p", bad));
}

}  // namespace
}  // namespace quorvane::credentials
