#include "seeds/seed.hpp"

#include <gtest/gtest.h>

#include "codecs/aes_envelope.hpp"
#include "platform/base64.hpp"
#include "platform/digest.hpp"
#include "quorvane/quorvane.hpp"
#include "support/test_util.hpp"

namespace quorvane::seeds {
namespace {

using test::captureStdout;

const std::string kKey = *Quorvane::generateRandomAESKeyString();

std::string digestText(std::string_view text) {
  platform::Sha256Bytes digest{};
  EXPECT_TRUE(platform::sha256Digest(text, digest));
  return platform::base64Encode(platform::ByteView(digest.data(), digest.size()));
}

TEST(PlainSeed, OpensToTheDigestOfEmailAndPassword) {
  const auto seed = Quorvane::encodeSeed("user@example.com", "secret");
  ASSERT_TRUE(seed);
  // Python: base64.b64encode(hashlib.sha256(b"user@example.com_secret").digest())
  EXPECT_EQ(Quorvane::decodeSeed(*seed), "ldJmtq5M/ZwEt6pymnZXXjfufip6hCu0FPioLglP2KY=");
  EXPECT_EQ(Quorvane::otpDecode(*seed),
            "user@example.com_secret:ldJmtq5M/ZwEt6pymnZXXjfufip6hCu0FPioLglP2KY=");

  const auto again = Quorvane::encodeSeed("user@example.com", "secret");
  EXPECT_NE(seed, again);
  EXPECT_EQ(Quorvane::decodeSeed(*again), Quorvane::decodeSeed(*seed));
}

TEST(PlainSeed, TakesTheEmailExactlyAsGiven) {
  const auto plain = Quorvane::decodeSeed(*Quorvane::encodeSeed("user@example.com", "pw"));
  for (const char* other : {"user@example.com ", "User@example.com"}) {
    EXPECT_NE(Quorvane::decodeSeed(*Quorvane::encodeSeed(other, "pw")), plain) << other;
  }
  // Only the one "_" marks where the e-mail ends: moving a "_" across it changes nothing.
  EXPECT_EQ(Quorvane::decodeSeed(*Quorvane::encodeSeed("a_", "b")),
            Quorvane::decodeSeed(*Quorvane::encodeSeed("a", "_b")));
}

TEST(Seeds, EmptyEmailAndPasswordHaveTheirFixedSizes) {
  const auto plain = Quorvane::encodeSeed("", "");
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->size(), 124u);
  EXPECT_EQ(Quorvane::decodeSeed(*plain), digestText("_"));

  const auto keyed = Quorvane::encodeSeed("", "", kKey);
  ASSERT_TRUE(keyed);
  EXPECT_EQ(keyed->size(), 236u);
  EXPECT_EQ(Quorvane::otpDecode(*keyed)->size(), 88u);
  EXPECT_TRUE(Quorvane::decodeSeed(*keyed, kKey));
}

// The keyed seed is made in one stream, its text through the cipher in pieces and the
// ciphertext through the encoder; passwords around those pieces' boundaries open to the exact
// seed text, and so do seeds opened on the stack and on the heap.
TEST(KeyedSeed, StreamedSealOpensToTheWholeSeedText) {
  for (const std::size_t n : {0, 1, 2000, 2047, 2048, 2049, 4096, 10001}) {
    const std::string password(n, static_cast<char>('a' + n % 26));
    const auto seed = Quorvane::encodeSeed("user@example.com", password, kKey);
    ASSERT_TRUE(seed) << n;
    const auto sealed = Quorvane::otpDecode(*seed);
    ASSERT_TRUE(sealed) << n;
    const auto text = codecs::aesDecrypt(*sealed, kKey);
    ASSERT_TRUE(text) << n;
    EXPECT_EQ(platform::asText(*text), "user@example.com_" + password + ":" + kKey) << n;
    EXPECT_TRUE(Quorvane::decodeSeed(*seed, kKey)) << n;
  }
}

TEST(KeyedSeed, VerifiesUnderItsOwnKeyOnly) {
  const auto seed = Quorvane::encodeSeed("user@example.com", "secret", kKey);
  const auto again = Quorvane::encodeSeed("user@example.com", "secret", kKey);
  ASSERT_TRUE(seed && again);
  EXPECT_NE(seed, again);
  EXPECT_TRUE(Quorvane::decodeSeed(*seed, kKey));
  EXPECT_TRUE(Quorvane::decodeSeed(*again, kKey));

  const std::string otherKey = *Quorvane::generateRandomAESKeyString();
  const auto [verified, printed] =
      captureStdout([&] { return Quorvane::decodeSeed(*seed, otherKey); });
  EXPECT_FALSE(verified);
  // A wrong key normally fails the padding check; rarely the padding checks and the field
  // differs instead.
  EXPECT_TRUE(printed.empty() || printed == "Decryption failed with status: -4304\n") << printed;
}

TEST(KeyedSeed, UnusableKeysFailSilently) {
  const auto seed = *Quorvane::encodeSeed("e", "p", kKey);
  const std::string keys[] = {"", platform::base64Encode(std::string(16, 'k')), kKey + " ",
                              "not base64"};
  for (const auto& key : keys) {
    const auto [encoded, printedEncode] =
        captureStdout([&] { return Quorvane::encodeSeed("e", "p", key); });
    EXPECT_EQ(encoded, std::nullopt);
    const auto [verified, printedVerify] =
        captureStdout([&] { return Quorvane::decodeSeed(seed, key); });
    EXPECT_FALSE(verified);
    EXPECT_EQ(printedEncode + printedVerify, "");
  }
}

TEST(KeyedSeed, APlainSeedIsRefusedBeforeAnyCipherRuns) {
  const auto plain = *Quorvane::encodeSeed("user@example.com", "secret");
  const auto [verified, printed] = captureStdout([&] { return Quorvane::decodeSeed(plain, kKey); });
  EXPECT_FALSE(verified);
  EXPECT_EQ(printed, "");
}

TEST(Seeds, AColonInEmailOrPasswordShiftsTheFields) {
  EXPECT_EQ(Quorvane::decodeSeed(*Quorvane::encodeSeed("a:b", "pw")), "b_pw");
  EXPECT_EQ(Quorvane::decodeSeed(*Quorvane::encodeSeed("a", "p:w")), "w");
  EXPECT_FALSE(Quorvane::decodeSeed(*Quorvane::encodeSeed("a", "p:w", kKey), kKey));
  // ...unless the shifted piece is the key text itself.
  EXPECT_TRUE(Quorvane::decodeSeed(*Quorvane::encodeSeed("a", "p:" + kKey, kKey), kKey));
}

TEST(Seeds, SecondFieldOfAnyEnvelopedText) {
  struct Case {
    const char* text;
    std::optional<std::string> field;
  } const cases[] = {
      {"one:two:three", "two"}, {"ends in colon:", ""},     {"a::b", ""},
      {":lead", "lead"},        {"no colon", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Quorvane::decodeSeed(*Quorvane::otpEncode(c.text)), c.field) << c.text;
  }
  EXPECT_EQ(Quorvane::decodeSeed("not base64!"), std::nullopt);
  EXPECT_FALSE(Quorvane::decodeSeed("not base64!", kKey));
  // A keyed seed opened as a plain one: its AES envelope text holds no ":".
  EXPECT_EQ(Quorvane::decodeSeed(*Quorvane::encodeSeed("e", "p", kKey)), std::nullopt);
}

// A keyed seed whose opened text has no ":" has no second field.
TEST(KeyedSeed, OpenedTextWithoutColonIsFalse) {
  const auto sealed = Quorvane::otpEncode(*codecs::aesEncrypt("no colon here", kKey));
  ASSERT_TRUE(sealed);
  EXPECT_FALSE(Quorvane::decodeSeed(*sealed, kKey));
}

TEST(KeyedSeed, SecondFieldIsComparedUnderCanonicalEquivalence) {
  // A key text holding "K" matches a field that spells it with U+212A KELVIN SIGN.
  std::string key = kKey;
  key[0] = 'K';
  std::string kelvin = "\xE2\x84\xAA" + key.substr(1);
  ASSERT_TRUE(platform::base64Decode(key));
  EXPECT_TRUE(Quorvane::decodeSeed(*Quorvane::encodeSeed("e", "p:" + kelvin, key), key));
  std::string lower = key;
  lower[0] = 'k';
  EXPECT_FALSE(Quorvane::decodeSeed(*Quorvane::encodeSeed("e", "p:" + lower, key), key));
}

}  // namespace
}  // namespace quorvane::seeds
