// The envelope lengths at the edge of size_t. Inputs that long cannot be allocated, so the length
// functions are tested directly; each row is written in terms of SIZE_MAX and holds on 32 and 64
// bits alike (the comments give the 32-bit figures). The last rows of each table are lengths the
// unchecked arithmetic wrapped: to a text too short for what is written into it.
#include "codecs/envelope_sizes.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "codecs/aes_envelope.hpp"
#include "platform/text/base64.hpp"
#include "quorvane/quorvane.hpp"
#include "support/aes_seal.hpp"

namespace quorvane::codecs {
namespace {

using Size = std::optional<std::size_t>;

constexpr std::size_t kMax = SIZE_MAX;
// The longest input whose Base64 text fits: 3 * floor(SIZE_MAX / 4) (3,221,225,469 on 32 bits).
constexpr std::size_t kBase64Max = kMax / 4 * 3;
// The longest text whose one-time-pad envelope fits (1,610,612,734 on 32 bits).
constexpr std::size_t kOtpMax = kBase64Max / 2;

struct Row {
  const char* name;
  Size got;
  Size expected;
};

void expectRows(std::initializer_list<Row> rows) {
  for (const Row& row : rows) EXPECT_EQ(row.got, row.expected) << row.name;
}

TEST(EnvelopeSizes, SumsAndProductsAreAbsentPastSizeMax) {
  expectRows({
      {"sum that fits", platform::checkedSum(kMax - 3, 1, 2), kMax},
      {"sum one past", platform::checkedSum(kMax - 3, 1, 3), std::nullopt},
      {"sum wrapping to a small value", platform::checkedSum(kMax, kMax, 5), std::nullopt},
      {"product that fits", platform::checkedProduct(2, kMax / 2), kMax - 1},
      {"product one past", platform::checkedProduct(2, kMax / 2 + 1), std::nullopt},
      {"zero times anything", platform::checkedProduct(0, kMax), 0},
  });
}

TEST(EnvelopeSizes, Base64TextIsAbsentPastSizeMax) {
  expectRows({
      {"0", platform::base64EncodedSize(0), 0},
      {"1", platform::base64EncodedSize(1), 4},
      {"3", platform::base64EncodedSize(3), 4},
      {"4", platform::base64EncodedSize(4), 8},
      {"longest", platform::base64EncodedSize(kBase64Max), kMax / 4 * 4},  // 4,294,967,292
      {"one past (wrapped to 0)", platform::base64EncodedSize(kBase64Max + 1), std::nullopt},
      {"SIZE_MAX", platform::base64EncodedSize(kMax), std::nullopt},
  });
}

TEST(EnvelopeSizes, OtpEnvelopeIsAbsentPastSizeMax) {
  expectRows({
      {"0", otpEnvelopeSize(0), 0},
      {"1", otpEnvelopeSize(1), 4},
      {"2", otpEnvelopeSize(2), 8},
      {"longest", otpEnvelopeSize(kOtpMax), kMax / 4 * 4},
      {"one past (wrapped to 0)", otpEnvelopeSize(kOtpMax + 1), std::nullopt},
      {"2n past SIZE_MAX (wrapped to 0)", otpEnvelopeSize(kMax / 2 + 1), std::nullopt},
      {"SIZE_MAX", otpEnvelopeSize(kMax), std::nullopt},
  });
}

TEST(EnvelopeSizes, AesEnvelopeIsAbsentPastSizeMax) {
  // The bytes: IV and whole blocks, one more than the text fills.
  // The text: the longest whose envelope bytes are at most kBase64Max, and the first beyond.
  constexpr std::size_t kLongestText = 16 * (kBase64Max / 16 - 2) + 15;
  expectRows({
      {"bytes of 0", aesEnvelopeBytes(0), 32},
      {"bytes of 15", aesEnvelopeBytes(15), 32},
      {"bytes of 16", aesEnvelopeBytes(16), 48},
      {"bytes of the longest", aesEnvelopeBytes(kMax - 32), kMax - 15},
      {"bytes one past (n + 32 wrapped to 0)", aesEnvelopeBytes(kMax - 31), std::nullopt},
      {"text of 0", aesEnvelopeSize(0), 44},
      {"text of the longest", aesEnvelopeSize(kLongestText),
       platform::base64EncodedSize(16 * (kBase64Max / 16))},
      {"text one past", aesEnvelopeSize(kLongestText + 1), std::nullopt},
      {"text whose bytes fit but not its text", aesEnvelopeSize(kMax - 32), std::nullopt},
  });
}

TEST(EnvelopeSizes, NestedTextsAreAbsentWhenAnyLayerIsPastSizeMax) {
  const std::size_t inner = *otpEnvelopeSize(1000);  // the client hash's envelope
  expectRows({
      {"token: longest user id", loginTokenSize(kOtpMax - 1 - inner, 1000), kMax / 4 * 4},
      {"token: user id one past", loginTokenSize(kOtpMax - inner, 1000), std::nullopt},
      {"token: inner envelope past", loginTokenSize(0, kOtpMax + 1), std::nullopt},
      {"token: inner fits, the join does not", loginTokenSize(kMax, 0), std::nullopt},
      {"plain seed: longest e-mail", plainSeedSize(kOtpMax - 2 - kDigestTextBytes, 0),
       kMax / 4 * 4},
      {"plain seed: e-mail one past", plainSeedSize(kOtpMax - 1 - kDigestTextBytes, 0),
       std::nullopt},
      {"plain seed: the join wraps", plainSeedSize(kMax, kMax), std::nullopt},
      {"keyed seed: the AES envelope fits, its envelope does not", keyedSeedSize(kOtpMax, 0, 44),
       std::nullopt},
      {"keyed seed: the AES envelope does not fit", keyedSeedSize(kMax - 100, 0, 44), std::nullopt},
      {"keyed seed: the join wraps", keyedSeedSize(1, kMax, 44), std::nullopt},
  });
  EXPECT_TRUE(aesEnvelopeSize(kOtpMax + 2 + 44)) << "the first keyed-seed row must be nested";
}

// The functions against the texts the operations really make.
TEST(EnvelopeSizes, MatchTheLengthsOfRealResults) {
  const std::string key = Quorvane::generateRandomAESKeyString().value();
  for (const std::size_t n : std::initializer_list<std::size_t>{0, 1, 2, 15, 16, 17, 64, 1000}) {
    const std::string text(n, 'x');
    EXPECT_EQ(otpEnvelopeSize(n), Quorvane::otpEncode(text)->size()) << n;
    EXPECT_EQ(aesEnvelopeSize(n), test::aesSeal(text, key)->size()) << n;
    EXPECT_EQ(loginTokenSize(n, 64),
              Quorvane::computeLoginBearerToken(text, std::string(64, 'a'))->size())
        << n;
    EXPECT_EQ(plainSeedSize(n, 3), Quorvane::encodeSeed(text, "pw!")->size()) << n;
    EXPECT_EQ(keyedSeedSize(n, 3, key.size()), Quorvane::encodeSeed(text, "pw!", key)->size()) << n;
  }
}

// An operation checks the length before it reads its argument: a view whose envelope would be
// longer than SIZE_MAX gives absent at once. The views lie about their length; nothing may read
// past the first byte.
TEST(EnvelopeSizes, OperationsGiveAbsentForTextsTooLongToEncode) {
  const std::string key = Quorvane::generateRandomAESKeyString().value();
  const char byte = 'x';
  const std::string_view tooLong(&byte, kOtpMax + 1);
  const std::string_view aesTooLong(&byte, kMax - 31);
  EXPECT_EQ(Quorvane::otpEncode(tooLong), std::nullopt);
  EXPECT_EQ(Quorvane::computeLoginBearerToken(tooLong, "h"), std::nullopt);
  EXPECT_EQ(Quorvane::computeLoginBearerToken("u", tooLong), std::nullopt);
  EXPECT_EQ(Quorvane::encodeSeed(tooLong, "p"), std::nullopt);
  EXPECT_EQ(Quorvane::encodeSeed("e", tooLong), std::nullopt);
  EXPECT_EQ(Quorvane::encodeSeed(tooLong, "p", key), std::nullopt);
  EXPECT_EQ(Quorvane::encodeSeed("e", tooLong, key), std::nullopt);
  EXPECT_EQ(test::aesSeal(aesTooLong, key), std::nullopt);
}

}  // namespace
}  // namespace quorvane::codecs
