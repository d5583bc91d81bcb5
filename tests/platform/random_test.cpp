// Short pads come from the OS source, long ones from the DRBG: both paths must fill the whole
// buffer with fresh bytes.
#include "platform/random.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace quorvane::platform {
namespace {

TEST(SecurePadBytes, FillsEveryByteOnBothSidesOfTheDrbgThreshold) {
  for (const std::size_t n : {std::size_t{1}, kPadDrbgThreshold - 1, kPadDrbgThreshold,
                              kPadDrbgThreshold + 1, std::size_t{1} << 20}) {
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
    // The last bytes too: a fill that stopped short would leave the tail at zero.
    EXPECT_FALSE(std::all_of(first.end() - 16, first.end(), [](std::uint8_t b) { return b == 0; }));
  }
}

TEST(SecurePadBytes, AZeroCountSucceedsWithoutWriting) {
  std::uint8_t untouched = 0x5A;
  EXPECT_EQ(securePadBytes(0, &untouched), kPadSuccess);
  EXPECT_EQ(untouched, 0x5A);
}

}  // namespace
}  // namespace quorvane::platform
