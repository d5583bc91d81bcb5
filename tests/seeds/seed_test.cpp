#include "seeds/seed.hpp"

#include <gtest/gtest.h>

#include "codecs/aes_envelope.hpp"
#include "platform/cipher.hpp"
#include "platform/digest.hpp"
#include "platform/text/base64.hpp"
#include "quorvane/quorvane.hpp"
#include "support/aes_seal.hpp"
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
      {"one:two:three", "two"},   {"ends in colon:", ""}, {"a::b", ""},         {":lead", "lead"},
      {"no colon", std::nullopt}, {"a:b:c:d", "b"},       {"a:b:c:d:e:f", "b"}, {":::", ""},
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
  const auto sealed = Quorvane::otpEncode(*test::aesSeal("no colon here", kKey));
  ASSERT_TRUE(sealed);
  EXPECT_FALSE(Quorvane::decodeSeed(*sealed, kKey));
}

// The second field must be the whole key text: no prefix, no extension, not empty.
TEST(KeyedSeed, SecondFieldMustBeTheWholeKeyText) {
  struct Case {
    std::string field;
    bool verified;
  } const cases[] = {
      {"", false},
      {kKey.substr(0, 10), false},
      {kKey.substr(0, kKey.size() - 1), false},
      {kKey + "x", false},
      {kKey, true},
  };
  for (const auto& c : cases) {
    // The password's ":" makes `field` the second field, ahead of the key part.
    const auto seed = Quorvane::encodeSeed("e", "p:" + c.field, kKey);
    ASSERT_TRUE(seed);
    EXPECT_EQ(Quorvane::decodeSeed(*seed, kKey), c.verified) << '"' << c.field << '"';
  }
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
  // U+FF2B FULLWIDTH LATIN CAPITAL LETTER K is only compatible with "K", not canonically
  // equivalent to it.
  std::string fullwidth = "\xEF\xBC\xAB" + key.substr(1);
  EXPECT_FALSE(Quorvane::decodeSeed(*Quorvane::encodeSeed("e", "p:" + fullwidth, key), key));
}

// Seeds that open to more than 2048 bytes are read in pieces of 3072 and never held whole; they
// must decide exactly as the whole-text path does, wherever a field, a character or a fault
// falls against a piece boundary.
TEST(LongSeeds, PlainFieldsAndCharactersAcrossPieces) {
  // "\xE2\x82\xAC" (3 bytes) placed so that it straddles the boundary at 3072 and 6144.
  for (const std::size_t at : {3069, 3070, 3071, 3072, 6142, 6143}) {
    std::string text(8000, 'x');
    text.replace(at, 3, "\xE2\x82\xAC");
    text[100] = ':';
    text[7000] = ':';
    text[7500] = ':';  // the field ends at the next colon, not the last
    const auto seed = Quorvane::otpEncode(text);
    ASSERT_TRUE(seed);
    EXPECT_EQ(Quorvane::decodeSeed(*seed), text.substr(101, 7000 - 101)) << at;
  }
  // On either side of the stack limit (2048 opened bytes), both kinds of seed.
  for (const std::size_t n : {2047, 2048, 2049}) {
    const std::string field(n - 2, 'f');
    EXPECT_EQ(Quorvane::decodeSeed(*Quorvane::otpEncode("a:" + field)), field) << n;
    const std::string password(n, 'k');
    EXPECT_TRUE(Quorvane::decodeSeed(*Quorvane::encodeSeed("e", password, kKey), kKey)) << n;
  }
  // A field that starts in one piece and ends two pieces later, and one that runs to the end.
  std::string text = std::string(3000, 'a') + ":" + std::string(5000, 'b');
  EXPECT_EQ(Quorvane::decodeSeed(*Quorvane::otpEncode(text)), std::string(5000, 'b'));
  EXPECT_EQ(Quorvane::decodeSeed(*Quorvane::otpEncode(std::string(4000, 'n'))), std::nullopt);

  // A real seed with a long password opens to its digest.
  const std::string password(5000, 'p');
  EXPECT_EQ(Quorvane::decodeSeed(*Quorvane::encodeSeed("e@x", password)),
            digestText("e@x_" + password));
}

TEST(LongSeeds, PlainFaultsLateInTheTextAreAbsent) {
  std::string bytes(2 * 5000, '\0');
  struct Case {
    std::size_t at;
    char value;
  } const cases[] = {{3071, '\xC3'}, {4999, '\xE2'}, {4000, '\xFF'}};
  for (const auto& c : cases) {
    std::string broken = bytes;
    broken[5000 + c.at] = c.value;  // unmasks to a lone lead byte or 0xFF
    broken[5000 + 10] = ':';
    EXPECT_EQ(Quorvane::decodeSeed(platform::base64Encode(broken)), std::nullopt) << c.at;
  }
  std::string envelope = *Quorvane::encodeSeed("e", std::string(5000, 'p'));
  envelope[envelope.size() - 10] = '*';
  EXPECT_EQ(Quorvane::decodeSeed(envelope), std::nullopt);
  // An odd envelope whose ignored last byte stands alone in its group, read only to check it.
  std::string odd(2 * 5001 + 1, '\0');
  odd[5001 + 10] = ':';
  std::string oddEnvelope = platform::base64Encode(odd);
  ASSERT_TRUE(Quorvane::decodeSeed(oddEnvelope));
  oddEnvelope[oddEnvelope.size() - 4] = '*';
  EXPECT_EQ(Quorvane::decodeSeed(oddEnvelope), std::nullopt);
  // Seeds of about 3 KiB opened, one character outside the alphabet at 4097: by the size, in
  // the pad half or the masked one, in a piece's leading part group, among its first whole groups
  // or in a block, and each piece read on to a clean last group. Its verdict must survive what is
  // read after it; the bad group opens to bytes of any value, hence several characters.
  for (std::size_t opened = 3040; opened <= 3100; ++opened) {
    const std::string seed = *Quorvane::encodeSeed("e@x", std::string(opened - 49, 'p'));
    ASSERT_EQ(Quorvane::otpDecode(seed)->size(), opened);
    for (const char c : {'*', '-', '.', '!'}) {
      std::string broken = seed;
      broken[4097] = c;
      EXPECT_EQ(Quorvane::decodeSeed(broken), std::nullopt) << opened << " " << c;
    }
  }
}

TEST(LongSeeds, KeyedVerifyAndEveryFailureAsTheWholeTextPathHasIt) {
  const std::string password(6000, 'q');
  const auto seed = Quorvane::encodeSeed("e@x", password, kKey);
  ASSERT_TRUE(seed);
  EXPECT_TRUE(Quorvane::decodeSeed(*seed, kKey));

  // Wrapped again in an odd envelope whose ignored last byte stands alone in its group, which
  // is read only to check it: verified, and refused with a character outside the alphabet there.
  for (std::size_t length = password.size();; length += 16) {
    const auto inner =
        *Quorvane::otpDecode(*Quorvane::encodeSeed("e@x", std::string(length, 'q'), kKey));
    if (inner.size() % 3 != 0) continue;
    std::string odd = platform::base64Encode(std::string(inner.size(), '\0') + inner + '\0');
    EXPECT_TRUE(Quorvane::decodeSeed(odd, kKey));
    odd[odd.size() - 4] = '*';
    EXPECT_FALSE(Quorvane::decodeSeed(odd, kKey));
    break;
  }

  // A wrong key: the padding line (or, rarely, a field that differs), never a crash.
  const std::string otherKey = *Quorvane::generateRandomAESKeyString();
  const auto [wrong, printedWrong] =
      captureStdout([&] { return Quorvane::decodeSeed(*seed, otherKey); });
  EXPECT_FALSE(wrong);
  EXPECT_TRUE(printedWrong.empty() || printedWrong == "Decryption failed with status: -4304\n");

  // A ciphertext that is not whole blocks reports the alignment failure, once every character
  // is known to be Base64; a bad character anywhere makes it silent.
  std::string misaligned(16 + 5000, 'c');
  const std::string sealed = *Quorvane::otpEncode(platform::base64Encode(misaligned));
  const auto [aligned, printedAligned] =
      captureStdout([&] { return Quorvane::decodeSeed(sealed, kKey); });
  EXPECT_FALSE(aligned);
  EXPECT_EQ(printedAligned, "Decryption failed with status: -4303\n");
  for (std::string broken : {*seed, sealed}) {
    broken[broken.size() - 5] = '!';
    const auto [opened, printed] =
        captureStdout([&] { return Quorvane::decodeSeed(broken, kKey); });
    EXPECT_FALSE(opened);
    EXPECT_EQ(printed, "");
  }
  // An AES envelope text with "=" inside it, at a piece boundary, is not strict Base64.
  std::string inner = platform::base64Encode(std::string(16 + 4800, 'd'));
  inner[3071] = '=';
  const auto [padded, printedPadded] =
      captureStdout([&] { return Quorvane::decodeSeed(*Quorvane::otpEncode(inner), kKey); });
  EXPECT_FALSE(padded);
  EXPECT_EQ(printedPadded, "");

  // Opened text that is not UTF-8 under the right key, its bad byte in the last block: silent.
  const std::string notUtf8 = std::string(3000, 'a') + ":" + kKey + "\xC3";
  const auto key = platform::base64Decode(kKey);
  ASSERT_TRUE(key);
  std::string raw(16 + notUtf8.size() + 16, '\0');
  std::size_t written = 0;
  ASSERT_EQ(platform::aesCbcCrypt(
                platform::AesOperation::kEncrypt, *key, std::string_view(raw.data(), 16), notUtf8,
                reinterpret_cast<std::uint8_t*>(raw.data() + 16), raw.size() - 16, &written),
            platform::kAesSuccess);
  raw.resize(16 + written);
  const auto [bad, printedBad] = captureStdout([&] {
    return Quorvane::decodeSeed(*Quorvane::otpEncode(platform::base64Encode(raw)), kKey);
  });
  EXPECT_FALSE(bad);
  EXPECT_EQ(printedBad, "");
  // The same text without the bad byte verifies.
  raw.assign(16 + notUtf8.size() + 16, '\0');
  ASSERT_EQ(platform::aesCbcCrypt(
                platform::AesOperation::kEncrypt, *key, std::string_view(raw.data(), 16),
                std::string_view(notUtf8).substr(0, notUtf8.size() - 1),
                reinterpret_cast<std::uint8_t*>(raw.data() + 16), raw.size() - 16, &written),
            platform::kAesSuccess);
  raw.resize(16 + written);
  EXPECT_TRUE(Quorvane::decodeSeed(*Quorvane::otpEncode(platform::base64Encode(raw)), kKey));
}

}  // namespace
}  // namespace quorvane::seeds
