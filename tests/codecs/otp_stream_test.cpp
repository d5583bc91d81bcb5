// The envelope codec streams the masked half in pieces; texts whose length falls on either side
// of a piece boundary, and envelopes of odd length, must open exactly as a whole-buffer codec
// would open them.
#include <gtest/gtest.h>

#include <random>

#include "codecs/otp_envelope.hpp"
#include "platform/memory/result_text.hpp"
#include "platform/text/base64.hpp"

namespace quorvane::codecs {
namespace {

using platform::ResultText;

// The codec's results in a std::string, as the facade takes them.
std::optional<std::string> encoded(std::string_view text) {
  return platform::resultString([&](ResultText& out) { return otpEncode(text, out); });
}
std::optional<std::string> encodedJoined(std::initializer_list<platform::ByteView> pieces) {
  return platform::resultString([&](ResultText& out) { return otpEncodeJoined(pieces, out); });
}
std::optional<std::string> decodedText(std::string_view envelope) {
  return platform::resultString([&](ResultText& out) { return otpDecodeText(envelope, out); });
}

std::string asciiText(std::size_t n, std::mt19937& rng) {
  std::string text(n, '\0');
  for (auto& c : text) c = static_cast<char>(0x20 + rng() % 0x5F);
  return text;
}

// Texts on either side of the short texts' limit (2048 bytes: a pad on the stack, an envelope
// decoded in one read) and of the pieces beyond it (3072 bytes), and a few shorter ones.
TEST(OtpStreaming, RoundTripsAroundEveryPieceBoundary) {
  std::mt19937 rng(5);
  for (const std::size_t n :
       {0, 1, 511, 512, 513, 2047, 2048, 2049, 3071, 3072, 3073, 6143, 6145, 9216, 10000, 65537}) {
    const std::string text = asciiText(n, rng);
    const auto envelope = encoded(text);
    ASSERT_TRUE(envelope) << n;
    // The envelope is the pad and the masked bytes, whole.
    const auto bytes = platform::base64Decode(*envelope);
    ASSERT_TRUE(bytes) << n;
    ASSERT_EQ(bytes->size(), 2 * n);
    for (std::size_t i = 0; i < n; ++i) {
      ASSERT_EQ((*bytes)[i] ^ (*bytes)[n + i], static_cast<unsigned char>(text[i])) << i;
    }
    if (n == 0) {
      EXPECT_EQ(*envelope, "");
      continue;
    }
    const auto openedText = decodedText(*envelope);
    ASSERT_TRUE(openedText) << n;
    EXPECT_EQ(*openedText, text);
  }
}

TEST(OtpStreaming, OpensLongOddEnvelopesAndChecksTheirLastByte) {
  std::mt19937 rng(6);
  for (const std::size_t half : {3072, 4000, 7001}) {
    std::string bytes(2 * half + 1, '\0');
    for (std::size_t i = 0; i < half; ++i) {
      bytes[i] = static_cast<char>(rng());
      bytes[half + i] = static_cast<char>(bytes[i] ^ 'k');
    }
    const std::string envelope = platform::base64Encode(bytes);
    const auto opened = decodedText(envelope);
    ASSERT_TRUE(opened);
    EXPECT_EQ(*opened, std::string(half, 'k'));
    // A bad character in the group of the ignored byte still makes the text not Base64.
    std::string broken = envelope;
    broken[broken.size() - 4] = '*';
    EXPECT_FALSE(decodedText(broken));
    // And so does one in the middle of the masked half, past the first piece.
    broken = envelope;
    broken[broken.size() * 3 / 4] = ' ';
    EXPECT_FALSE(decodedText(broken));
  }
}

// Joined texts whose pieces straddle the masking buffer.
TEST(OtpStreaming, RoundTripsJoinedPiecesAcrossTheMaskingBuffer) {
  std::mt19937 rng(7);
  for (const std::size_t first : {0, 1, 3071, 3072, 3073, 5000}) {
    const std::string a = asciiText(first, rng);
    const std::string b = asciiText(4000, rng);
    const auto envelope = encodedJoined({a, std::string_view(":"), b});
    ASSERT_TRUE(envelope);
    const auto opened = decodedText(*envelope);
    ASSERT_TRUE(opened) << first;
    EXPECT_EQ(*opened, a + ":" + b);
  }
  // Each piece must be valid UTF-8, as the joined text would have to be.
  EXPECT_FALSE(encodedJoined({std::string_view("a"), std::string_view("\xC3")}));
}

TEST(OtpStreaming, RejectsInvalidUtf8InALaterPiece) {
  std::string bytes(2 * 5000, '\0');
  bytes[5000 + 4000] = static_cast<char>(0xFF);  // unmasks to 0xFF, never valid UTF-8
  EXPECT_FALSE(decodedText(platform::base64Encode(bytes)));
}

}  // namespace
}  // namespace quorvane::codecs
