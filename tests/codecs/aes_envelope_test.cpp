#include "codecs/aes_envelope.hpp"

#include <gtest/gtest.h>
#include <openssl/err.h>

#include <vector>

#include "platform/text/base64.hpp"
#include "quorvane/quorvane.hpp"
#include "support/aes_seal.hpp"
#include "support/test_util.hpp"

namespace quorvane::codecs {
namespace {

using test::captureStdout;

const std::string kKey = platform::base64Encode(std::string(32, '\x5a'));
const std::string kOtherKey = platform::base64Encode(std::string(32, '\xa5'));

std::optional<std::string> open(std::string_view envelope, std::string_view key) {
  const auto plain = aesDecrypt(envelope, key);
  if (!plain) return std::nullopt;
  return std::string(platform::asText(*plain));
}

std::size_t decodedSize(std::string_view envelope) {
  return platform::base64Decode(envelope)->size();
}

TEST(AesEnvelope, RoundTripsWithTheLengthsOfPaddedCbc) {
  struct Case {
    std::size_t textBytes, decodedBytes, characters;
  } const cases[] = {{0, 32, 44},  {1, 32, 44},  {15, 32, 44}, {16, 48, 64},
                     {31, 48, 64}, {32, 64, 88}, {47, 64, 88}, {1000, 1024, 1368}};
  for (const auto& c : cases) {
    const std::string text(c.textBytes, 'q');
    const auto envelope = test::aesSeal(text, kKey);
    ASSERT_TRUE(envelope) << c.textBytes;
    EXPECT_EQ(decodedSize(*envelope), c.decodedBytes);
    EXPECT_EQ(envelope->size(), c.characters);
    EXPECT_EQ(open(*envelope, kKey), text);
  }
  const std::string unicode = "p\xC3\xA4ss\0w\xE2\x82\xACrd";
  EXPECT_EQ(open(*test::aesSeal(unicode, kKey), kKey), unicode);
}

TEST(AesEnvelope, DecryptIntoACallersBufferNeedsRoomForTheDecodedBytes) {
  const auto envelope = test::aesSeal("into the caller's buffer", kKey);
  ASSERT_TRUE(envelope);
  const std::size_t decoded = decodedSize(*envelope);
  std::vector<std::uint8_t> out(decoded);
  const auto written = aesDecryptInto(*envelope, kKey, out.data(), decoded);
  ASSERT_TRUE(written);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.data()), *written),
            "into the caller's buffer");
  EXPECT_FALSE(aesDecryptInto(*envelope, kKey, out.data(), decoded - 1));
}

TEST(AesEnvelope, EachSealHasAFreshIv) {
  const auto first = test::aesSeal("same", kKey);
  const auto second = test::aesSeal("same", kKey);
  ASSERT_TRUE(first && second);
  const auto a = platform::base64Decode(*first);
  const auto b = platform::base64Decode(*second);
  EXPECT_FALSE(std::equal(a->begin(), a->begin() + 16, b->begin()));
  EXPECT_EQ(open(*first, kKey), "same");
  EXPECT_EQ(open(*second, kKey), "same");
}

// The envelope is unauthenticated: flipping IV bit k of byte i flips the same bit of byte i.
TEST(AesEnvelope, DoesNotDetectAFlippedIvBit) {
  auto bytes = *platform::base64Decode(*test::aesSeal("abcdef", kKey));
  bytes[2] ^= 0x01;
  EXPECT_EQ(open(platform::base64Encode(bytes), kKey), "abbdef");
}

TEST(AesEnvelope, RefusesUnusableKeysSilentlyAndBeforeAnythingElse) {
  const std::string keys[] = {"",
                              platform::base64Encode(std::string(16, 'k')),
                              platform::base64Encode(std::string(24, 'k')),
                              platform::base64Encode(std::string(31, 'k')),
                              platform::base64Encode(std::string(33, 'k')),
                              kKey + "\n",
                              " " + kKey,
                              kKey.substr(0, 20) + " " + kKey.substr(21),
                              "not a key at all"};
  const std::string envelope = *test::aesSeal("text", kKey);
  for (const auto& key : keys) {
    const auto [sealed, printedSeal] = captureStdout([&] { return test::aesSeal("text", key); });
    EXPECT_EQ(sealed, std::nullopt);
    EXPECT_EQ(printedSeal, "");
    // Even an envelope that is not Base64 is not looked at: the key fails first.
    for (const std::string_view candidate : {std::string_view(envelope), std::string_view("%")}) {
      const auto [opened, printedOpen] = captureStdout([&] { return aesDecrypt(candidate, key); });
      EXPECT_EQ(opened, std::nullopt);
      EXPECT_EQ(printedOpen, "");
    }
  }
}

TEST(AesEnvelope, TellsSilentFailuresFromCipherFailures) {
  // "secret seed text" under kOtherKey with the IV "vvvvvvvvvvvvvvvv", made with `openssl enc
  // -aes-256-cbc`: a fixed envelope, since one under a random IV opens under the wrong key to a
  // valid padding about once in 256 times.
  const std::string underOtherKey =
      "dnZ2dnZ2dnZ2dnZ2dnZ2dlZwhd/x48caoIbofsyRQouIolnqZswJs1seuqKqURna";
  ASSERT_EQ(open(underOtherKey, kOtherKey), "secret seed text");
  struct Case {
    const char* name;
    std::string envelope;
    const char* printed;
  } const cases[] = {
      {"empty", "", ""},
      {"not Base64", "!!!!", ""},
      {"Base64 with a line break", *test::aesSeal("t", kKey) + "\n", ""},
      {"IV only", platform::base64Encode(std::string(16, 'i')), ""},
      {"IV and one byte", platform::base64Encode(std::string(17, 'i')),
       "Decryption failed with status: -4303\n"},
      {"IV and 31 bytes", platform::base64Encode(std::string(31, 'i')),
       "Decryption failed with status: -4303\n"},
      {"opened under another key", underOtherKey, "Decryption failed with status: -4304\n"},
  };
  for (const auto& c : cases) {
    const auto [opened, printed] = captureStdout([&] { return aesDecrypt(c.envelope, kKey); });
    EXPECT_EQ(opened, std::nullopt) << c.name;
    EXPECT_EQ(printed, c.printed) << c.name;
  }
}

// The caller's OpenSSL error queue is its own: a failed opening leaves it as it was.
TEST(AesEnvelope, LeavesTheCallersOpenSslErrorQueueAsItWas) {
  ERR_clear_error();
  ERR_raise(ERR_LIB_USER, 42);
  const unsigned long callers = ERR_peek_last_error();
  const auto [opened, printed] = captureStdout([] {
    int count = 0;
    // Wrong keys fail the padding check (nearly always), a short ciphertext the alignment.
    for (int i = 0; i < 20; ++i) {
      const auto key = platform::base64Encode(std::string(32, static_cast<char>(i)));
      count += aesDecrypt(*test::aesSeal("secret seed text", kOtherKey), key) ? 1 : 0;
    }
    count += aesDecrypt(platform::base64Encode(std::string(17, 'i')), kKey) ? 1 : 0;
    // A seed of a long password is opened by the streamed cipher, a wrong key failing it there.
    const auto longSeed = Quorvane::encodeSeed("e", std::string(3000, 'p'), kOtherKey);
    count += Quorvane::decodeSeed(*longSeed, kKey) ? 1 : 0;
    return count;
  });
  EXPECT_EQ(opened, 0);
  EXPECT_NE(printed, "");
  EXPECT_EQ(ERR_get_error(), callers);
  EXPECT_EQ(ERR_get_error(), 0UL);
}

TEST(AesEnvelope, OpenedBytesMustBeUtf8AndPrintNothingWhenNot) {
  // A text with no UTF-8 form is refused before any IV is drawn.
  const auto [sealed, printedSeal] = captureStdout([] { return test::aesSeal("\xC0\x80", kKey); });
  EXPECT_EQ(sealed, std::nullopt);
  EXPECT_EQ(printedSeal, "");

  // Flip the first IV byte so that 'A' (0x41) opens as 0xC1, never valid UTF-8.
  auto bytes = *platform::base64Decode(*test::aesSeal("A", kKey));
  bytes[0] ^= 0x80;
  const auto [opened, printedOpen] =
      captureStdout([&] { return aesDecrypt(platform::base64Encode(bytes), kKey); });
  EXPECT_EQ(opened, std::nullopt);
  EXPECT_EQ(printedOpen, "");
}

}  // namespace
}  // namespace quorvane::codecs
