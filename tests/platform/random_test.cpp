// Pads of every length come from the OS source, filled whole with fresh bytes; getrandom hands
// out at most 32 MiB per call, so a long pad takes several.
#include "platform/random.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "platform/base64.hpp"
#include "quorvane/quorvane.hpp"

namespace quorvane::platform {
namespace {

TEST(SecurePadBytes, FillsEveryByteOfShortAndLongPads) {
  for (const std::size_t n : {std::size_t{1}, std::size_t{127}, std::size_t{128},
                              std::size_t{1} << 20, (std::size_t{32} << 20) + 3}) {
    // Two draws agree at a byte by chance once in 256; unfilled bytes would agree everywhere.
    std::vector<std::uint8_t> first(n, 0), second(n, 0);
    ASSERT_EQ(securePadBytes(n, first.data()), kPadSuccess);
    ASSERT_EQ(securePadBytes(n, second.data()), kPadSuccess);
    if (n < 64) {
      // Short draws may repeat by chance; eight equal draws in a row would not.
      bool varied = first != second;
      for (int more = 0; more < 6 && !varied; ++more) {
        std::vector<std::uint8_t> again(n, 0);
        ASSERT_EQ(securePadBytes(n, again.data()), kPadSuccess);
        varied = again != first;
      }
      EXPECT_TRUE(varied) << n;
      continue;
    }
    std::size_t same = 0;
    for (std::size_t i = 0; i < n; ++i) same += first[i] == second[i] ? 1 : 0;
    EXPECT_LT(same, n / 32 + 8) << n;  // about n / 256 expected
  }
}

TEST(SecurePadBytes, AZeroCountSucceedsWithoutWriting) {
  std::uint8_t untouched = 0x5A;
  EXPECT_EQ(securePadBytes(0, &untouched), kPadSuccess);
  EXPECT_EQ(untouched, 0x5A);
}

// A pad filled one byte short leaves that byte of the text in clear in every envelope; over
// 24 envelopes a drawn byte keeps one value with probability 2^-184.
TEST(SecurePadBytes, EveryPadPositionOfAnEnvelopeVariesTheLastIncluded) {
  constexpr std::size_t kTextBytes = 300;
  const std::string text(kTextBytes, 'a');
  std::vector<std::set<std::uint8_t>> seen(kTextBytes);
  for (int draw = 0; draw < 24; ++draw) {
    const auto envelope = Quorvane::otpEncode(text);
    ASSERT_TRUE(envelope);
    const auto bytes = base64Decode(*envelope);
    ASSERT_TRUE(bytes && bytes->size() == 2 * kTextBytes);
    for (std::size_t i = 0; i < kTextBytes; ++i) seen[i].insert((*bytes)[i]);
  }
  for (std::size_t i = 0; i < kTextBytes; ++i) EXPECT_GT(seen[i].size(), 1u) << "pad byte " << i;
}

}  // namespace
}  // namespace quorvane::platform
