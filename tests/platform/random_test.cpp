// Pads of every length are filled whole with fresh bytes: short ones from the OS source, which
// hands out at most 32 MiB per call, long ones from a keystream under a fresh key.
#include "platform/random.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text/base64.hpp"
#include "quorvane/quorvane.hpp"
#include "support/keystream_key.hpp"

namespace quorvane::platform {
namespace {

TEST(SecurePadBytes, FillsEveryByteOfShortAndLongPads) {
  for (const std::size_t n : {std::size_t{1}, std::size_t{127}, std::size_t{128}, std::size_t{255},
                              std::size_t{256}, std::size_t{257}, (std::size_t{16} << 10) + 1,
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

// A keystream that restarted its counter (per piece of the pad, say) would repeat whole blocks;
// among a pad's 16-byte blocks two random ones agree with probability below 2^-90.
TEST(SecurePadBytes, ALongPadRepeatsNoBlock) {
  for (const std::size_t n :
       {std::size_t{256}, (std::size_t{64} << 10) + 5, std::size_t{1} << 20}) {
    std::vector<std::uint8_t> pad(n, 0);
    ASSERT_EQ(securePadBytes(n, pad.data()), kPadSuccess);
    std::vector<std::string> blocks;
    for (std::size_t at = 0; at + 16 <= n; at += 16) {
      blocks.emplace_back(reinterpret_cast<const char*>(pad.data() + at), 16);
    }
    std::sort(blocks.begin(), blocks.end());
    EXPECT_EQ(std::adjacent_find(blocks.begin(), blocks.end()), blocks.end()) << n;
  }
}

TEST(SecurePadBytes, AZeroCountSucceedsWithoutWriting) {
  std::uint8_t untouched = 0x5A;
  EXPECT_EQ(securePadBytes(0, &untouched), kPadSuccess);
  EXPECT_EQ(untouched, 0x5A);
}

// A pad filled one byte short leaves that byte of the text in clear in every envelope; over
// 24 envelopes a drawn byte keeps one value with probability 2^-184.
// padOf returns the pad half of a one-time-pad envelope.
std::vector<std::uint8_t> padOf(std::string_view envelope) {
  const auto bytes = base64Decode(envelope);
  if (!bytes) return {};
  return {bytes->begin(), bytes->begin() + static_cast<std::ptrdiff_t>(bytes->size() / 2)};
}

// Each row returns the pads one call drew. Short pads are drawn onto the stack, long ones into
// the heap or into the result's own tail (a usual token's two pads on the stack, those of a long
// client hash in the heap); every path must fill them to the last byte.
TEST(SecurePadBytes, EveryPadPositionVariesTheLastIncluded) {
  const auto envelopePad = [](std::size_t n) {
    return [n] { return padOf(*Quorvane::otpEncode(std::string(n, 'a'))); };
  };
  const auto tokenPads = [](std::size_t clientHash) {
    return [clientHash] {
      const auto token = Quorvane::computeLoginBearerToken("42", std::string(clientHash, 'h'));
      const auto text = Quorvane::otpDecode(*token);
      auto pads = padOf(*token);
      const auto inner = padOf(std::string_view(*text).substr(text->rfind(':') + 1));
      pads.insert(pads.end(), inner.begin(), inner.end());
      return pads;
    };
  };
  const struct {
    const char* name;
    std::function<std::vector<std::uint8_t>()> draw;
  } rows[] = {{"envelope of 300 B", envelopePad(300)},
              {"envelope of 600 B", envelopePad(600)},
              {"envelope of 4000 B", envelopePad(4000)},
              {"token of a 64-byte client hash", tokenPads(64)},
              {"token of a 400-byte client hash", tokenPads(400)}};
  for (const auto& row : rows) {
    std::vector<std::set<std::uint8_t>> seen;
    for (int draw = 0; draw < 24; ++draw) {
      const auto pads = row.draw();
      ASSERT_FALSE(pads.empty()) << row.name;
      seen.resize(pads.size());
      for (std::size_t i = 0; i < pads.size(); ++i) seen[i].insert(pads[i]);
    }
    for (std::size_t i = 0; i < seen.size(); ++i) {
      EXPECT_GT(seen[i].size(), 1u) << row.name << ", pad byte " << i << " of " << seen.size();
    }
  }
}

// The stack a call used and left, below the caller's frame, copied out before anything else
// runs there.
constexpr std::size_t kDeadStackBytes = 16 * 1024;
std::uint8_t deadStack[kDeadStackBytes];

// drawLongPad draws a keystream pad from a frame of its own, whose callees' frames lie below it.
__attribute__((noinline)) bool drawLongPad(std::uint8_t* pad, std::size_t n) {
  return securePadBytes(n, pad) == kPadSuccess;
}

// copyDeadStack copies the kDeadStackBytes below its own frame, which sits where drawLongPad's
// did: the bytes securePadBytes and what it called left there. Reading below the stack pointer
// is outside what the sanitizer tracks.
__attribute__((noinline, no_sanitize("address"))) void copyDeadStack() {
  const auto frame = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
  const auto* const below = reinterpret_cast<const volatile std::uint8_t*>(frame - kDeadStackBytes);
  for (std::size_t i = 0; i < kDeadStackBytes; ++i) deadStack[i] = below[i];
}

// drawThenCopyDeadStack draws the pad and copies the dead stack with no call in between, which
// would write over it.
__attribute__((noinline)) bool drawThenCopyDeadStack(std::uint8_t* pad, std::size_t n) {
  const bool drawn = drawLongPad(pad, n);
  copyDeadStack();
  return drawn;
}

// A long pad's key must not outlive the call: held in a buffer that is not wiped, it would stay
// in dead stack, and with it every byte of the pad, the text's mask.
TEST(SecurePadBytes, LeavesNoKeystreamKeyInDeadStack) {
  for (const std::size_t n : {std::size_t{256}, std::size_t{4096} + 3}) {
    std::vector<std::uint8_t> pad(n, 0);
    ASSERT_TRUE(drawThenCopyDeadStack(pad.data(), n));
    test::KeystreamKeyFinder finder(pad.data());
    ASSERT_TRUE(finder.usable());
    EXPECT_FALSE(finder.foundIn(deadStack, kDeadStackBytes)) << n;
  }
}

}  // namespace
}  // namespace quorvane::platform
