#include "codecs/otp_envelope.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/text/base64.hpp"
#include "platform/text/utf8.hpp"
#include "quorvane/quorvane.hpp"
#include "support/test_util.hpp"

namespace quorvane::codecs {
namespace {

using test::fromHex;

std::string envelopeOf(std::string_view bytes) {
  return platform::base64Encode(bytes);
}

TEST(OtpEnvelope, EveryNonEmptyTextComesBackUnchanged) {
  const std::string texts[] = {"a",
                               "hello",
                               "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x94\x91",  // 2, 3 and 4 bytes
                               std::string("nul\0inside\0", 11),
                               std::string(1, '\0'),
                               std::string(70000, 'x')};
  for (const auto& text : texts) {
    const auto envelope = Quorvane::otpEncode(text);
    ASSERT_TRUE(envelope);
    EXPECT_EQ(Quorvane::otpDecode(*envelope), text);
  }
}

TEST(OtpEnvelope, LengthFollowsTheUtf8ByteCount) {
  struct Case {
    std::string text;
    std::size_t characters;
    std::size_t padding;
  } const cases[] = {
      {"a", 4, 1},
      {"ab", 8, 2},
      {"abc", 8, 0},
      {"\xE2\x82\xAC", 8, 0},  // one 3-byte character
      {std::string(100, 'z'), 268, 1},
  };
  for (const auto& c : cases) {
    const auto envelope = Quorvane::otpEncode(c.text);
    ASSERT_TRUE(envelope);
    EXPECT_EQ(envelope->size(), c.characters) << c.text;
    EXPECT_EQ(envelope->size() - envelope->find_last_not_of('='), c.padding + 1) << c.text;
    EXPECT_EQ(platform::base64Decode(*envelope)->size(), 2 * c.text.size());
  }
}

TEST(OtpEnvelope, EachCallDrawsItsOwnPad) {
  const auto first = Quorvane::otpEncode("the same text, twice");
  const auto second = Quorvane::otpEncode("the same text, twice");
  ASSERT_TRUE(first && second);
  EXPECT_NE(*first, *second);
  EXPECT_EQ(Quorvane::otpDecode(*first), Quorvane::otpDecode(*second));
}

TEST(OtpEnvelope, EmptyTextGivesAnEmptyEnvelopeThatDoesNotOpen) {
  EXPECT_EQ(Quorvane::otpEncode(""), "");
  EXPECT_EQ(Quorvane::otpDecode(""), std::nullopt);
}

TEST(OtpEnvelope, InvalidUtf8HasNoEnvelope) {
  for (const auto hex : {"c080", "eda080", "f4908080", "e282", "80"}) {
    EXPECT_EQ(Quorvane::otpEncode(fromHex(hex)), std::nullopt) << hex;
  }
}

// Envelopes built by hand: any pad || masked pair opens, whoever made it.
TEST(OtpEnvelope, OpensAnyWellFormedPair) {
  struct Case {
    const char* name;
    std::string envelopeHex;
    std::optional<std::string> opened;
  } const cases[] = {
      {"zero pad shows the text",
       "00000000"
       "74657374",
       "test"},
      {"halves swapped",
       "74657374"
       "00000000",
       "test"},
      {"odd trailing byte ignored",
       "0102"
       "6067"
       "ff",
       "ae"},
      {"two bytes XOR below 0x80", "4001", "A"},
      {"two bytes XOR to 0x80", "8000", std::nullopt},
      {"unmasks to an overlong form",
       "0000"
       "c080",
       std::nullopt},
      {"one byte", "41", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Quorvane::otpDecode(envelopeOf(fromHex(c.envelopeHex))), c.opened) << c.name;
  }
}

TEST(OtpEnvelope, RejectsEnvelopeTextsThatAreNotStrictBase64) {
  const std::string good = *Quorvane::otpEncode("x");  // 4 characters, one "="
  ASSERT_EQ(good.size(), 4u);
  const std::string rejected[] = {
      good + "\n", " " + good, good.substr(0, 3), good.substr(0, 3) + "A" + "=", "AA=A", "AB=="};
  // "AB==" decodes to one byte only when its pad bits are ignored; it is not canonical.
  for (const auto& text : rejected) {
    EXPECT_EQ(Quorvane::otpDecode(text), std::nullopt) << testing::PrintToString(text);
  }
}

// The envelope's last group is judged with the rest, as it is read: set bits below the last
// byte fail every opening, short or long, with one "=" or two.
TEST(OtpEnvelope, RejectsSetBitsBelowTheLastByteOnEveryPath) {
  const std::string key = *Quorvane::generateRandomAESKeyString();
  const struct {
    const char* name;
    std::string envelope;
    std::function<bool(const std::string&)> opens;
  } cases[] = {
      {"short, two =", *Quorvane::otpEncode("hi"),  // 4 bytes
       [](const std::string& e) { return Quorvane::otpDecode(e).has_value(); }},
      {"short, one =", *Quorvane::otpEncode("hello"),  // 10 bytes
       [](const std::string& e) { return Quorvane::otpDecode(e).has_value(); }},
      {"long", *Quorvane::otpEncode(std::string(5000, 'x')),  // 10000 bytes
       [](const std::string& e) { return Quorvane::otpDecode(e).has_value(); }},
      {"short seed", *Quorvane::encodeSeed("a@b.c", "pw"),
       [](const std::string& e) { return Quorvane::decodeSeed(e).has_value(); }},
      {"long seed", *Quorvane::encodeSeed("a@b.c", std::string(3000, 'p')),
       [](const std::string& e) { return Quorvane::decodeSeed(e).has_value(); }},
      {"short keyed seed", *Quorvane::encodeSeed("a@b.c", "pw", key),
       [&key](const std::string& e) { return Quorvane::decodeSeed(e, key); }},
      {"long keyed seed", *Quorvane::encodeSeed("a@b.c", std::string(3000, 'p'), key),
       [&key](const std::string& e) { return Quorvane::decodeSeed(e, key); }},
  };
  constexpr std::string_view kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (const auto& c : cases) {
    ASSERT_TRUE(c.opens(c.envelope)) << c.name;
    const std::size_t last = c.envelope.find_last_not_of('=');
    if (last == c.envelope.size() - 1) continue;  // no unused bits
    std::string bad = c.envelope;
    bad[last] = kAlphabet[kAlphabet.find(bad[last]) | 1];
    EXPECT_FALSE(c.opens(bad)) << c.name;
  }
}

// A long envelope is opened and checked as UTF-8 in pieces: a character across the end of a
// piece, at any offset from it, opens as it does anywhere else, and an ill-formed one is refused
// wherever it stands, the very end included. The envelopes carry a zero pad, so the text is the
// masked half as it is.
TEST(OtpEnvelope, LongTextsAreCheckedAsUtf8AcrossTheirPieces) {
  const std::string euro = "\xE2\x82\xAC";
  const std::string key = "\xF0\x9F\x94\x91";
  std::vector<std::string> texts;
  for (const std::size_t piece :
       {std::size_t{4096}, std::size_t{3 * 1024}, std::size_t{12 * 1024}}) {
    for (std::size_t back = 1; back <= 4; ++back) {
      const std::string before(piece - back, 'a');
      const std::string after(5000, 'b');
      texts.push_back(before + euro + after);
      texts.push_back(before + key + after);
      texts.push_back(before + "\xED\xA0\x80" + after);     // a surrogate
      texts.push_back(before + euro.substr(0, 2) + after);  // cut short
      texts.push_back(before + "\x80" + after);             // a lone trail byte
    }
  }
  texts.push_back(std::string(20000, 'c') + euro.substr(0, 2));  // cut short at the very end
  texts.push_back(std::string(20000, 'c') + "\xC3");
  texts.push_back(std::string(19999, 'c') + key);
  // Texts of 8 MiB and more are opened in pieces of 3 KiB; this one ends the first such piece
  // past 8 MiB.
  const std::string longBefore(2731 * 3 * 1024 - 1, 'a');
  texts.push_back(longBefore + euro + "b");
  texts.push_back(longBefore + "\x80" + euro);
  texts.push_back(longBefore + "a" + euro.substr(0, 2));
  std::string mixed;
  while (mixed.size() < 40000) mixed += "caf\xC3\xA9 " + euro + key;
  texts.push_back(mixed);
  for (const std::string& text : texts) {
    const std::string envelope = envelopeOf(std::string(text.size(), '\0') + text);
    const std::optional<std::string> expected =
        platform::isValidUtf8(text) ? std::optional<std::string>(text) : std::nullopt;
    EXPECT_EQ(Quorvane::otpDecode(envelope), expected) << text.size();
  }
}

TEST(XorBytes, StopsAtTheShorterInput) {
  std::uint8_t out[3] = {};
  EXPECT_EQ(xorBytes(std::string_view("\x0f\xf0\xff", 3), std::string_view("\xff\xff"), out), 2u);
  EXPECT_EQ(out[0], 0xf0);
  EXPECT_EQ(out[1], 0x0f);
  EXPECT_EQ(out[2], 0x00);
}

}  // namespace
}  // namespace quorvane::codecs
