// Every operation that takes an argument, with each class of bad input in each argument: the
// exact result, and exactly what was printed (nothing, or the one line the AES codec writes).
//
// Each row states what its text is: whether it is UTF-8, what it opens to as a one-time-pad
// envelope, and what opening it as an AES envelope under kKey prints. No row is a usable key
// text. The columns apply the rules of each operation to those facts.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "codecs/aes_envelope.hpp"
#include "quorvane/quorvane.hpp"
#include "support/aes_seal.hpp"
#include "support/test_scale.hpp"

namespace {

using Text = std::optional<std::string>;

// A usable key text (the bytes 0x00 to 0x1f) and a usable-looking account.
const std::string kKey = "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=";
const std::string kEmail = "User@Example.com";
const std::string kPassword = "pw";
const std::string kSalt = "salt";
// The zero-pad envelope of "ab:cd", the base of the whitespace rows.
const std::string kEnvelope = "AAAAAABhYjpjZA==";
const std::string kAlignmentLine = "Decryption failed with status: -4303\n";
const std::string kPaddingLine = "Decryption failed with status: -4304\n";
// The long rows: 2 MiB, far beyond every internal buffer. A scaled run keeps them at 64 KiB or
// more, in groups of 64 characters: whole Base64 groups whose bytes (less the 16 an IV takes) are
// whole cipher blocks, so that each row prints what it prints at full size.
const std::size_t kLong =
    quorvane::test::scaledSize("bad-input long texts (bytes)", 2 << 20, 64 << 10, 64);

struct Row {
  const char* name;
  std::string text;
  bool utf8;
  Text otpOpens;        // Quorvane::otpDecode(text)
  std::string aesLine;  // printed by aesDecrypt(text, kKey), which is always absent here
};

std::string insertAt(std::string text, std::size_t at, std::string_view what) {
  return text.insert(at, what);
}

const std::vector<Row>& rows() {
  static const std::vector<Row> table = {
      {"empty", "", true, std::nullopt, ""},
      // Invalid UTF-8.
      {"overlong slash", "\xc0\xaf", false, std::nullopt, ""},
      {"overlong NUL", "a\xe0\x80\x80", false, std::nullopt, ""},
      {"encoded surrogate", "\xed\xa0\x80z", false, std::nullopt, ""},
      {"above U+10FFFF", "\xf4\x90\x80\x80", false, std::nullopt, ""},
      {"truncated inside", "ab\xe2\x82z", false, std::nullopt, ""},
      {"truncated at the end", "ab\xf0\x9f\x98", false, std::nullopt, ""},
      {"stray continuation",
       "a\x80"
       "b",
       false, std::nullopt, ""},
      // Long texts.
      {"long Base64 zeros", std::string(kLong, 'A'), true, std::string(kLong / 4 * 3 / 2, '\0'),
       kPaddingLine},
      {"long, not Base64",
       [] {
         std::string s;
         for (std::size_t i = 0; i < kLong / 2; ++i) s += "\xc3\xa9";
         return s;
       }(),
       true, std::nullopt, ""},
      {"long, ending in a surrogate", std::string(kLong, 'a') + "\xed\xb0\x80", false, std::nullopt,
       ""},
      // Not strict Base64.
      {"not Base64", "not*base64", true, std::nullopt, ""},
      {"leading space", " " + kEnvelope, true, std::nullopt, ""},
      {"trailing space", kEnvelope + " ", true, std::nullopt, ""},
      {"space inside", insertAt(kEnvelope, 8, " "), true, std::nullopt, ""},
      {"leading tab", "\t" + kEnvelope, true, std::nullopt, ""},
      {"trailing tab", kEnvelope + "\t", true, std::nullopt, ""},
      {"tab inside", insertAt(kEnvelope, 4, "\t"), true, std::nullopt, ""},
      {"leading line feed", "\n" + kEnvelope, true, std::nullopt, ""},
      {"trailing line feed", kEnvelope + "\n", true, std::nullopt, ""},
      {"line feed inside", insertAt(kEnvelope, 8, "\n"), true, std::nullopt, ""},
      {"trailing CR LF", kEnvelope + "\r\n", true, std::nullopt, ""},
      {"non-zero bits under one pad", "QUK=", true, std::nullopt, ""},
      {"non-zero bits under two pads", "QR==", true, std::nullopt, ""},
      {"padding missing", "QUI", true, std::nullopt, ""},
      {"two pads missing", "QQ", true, std::nullopt, ""},
      {"one pad too many", "QUI==", true, std::nullopt, ""},
      {"a quad of padding", "QUJD====", true, std::nullopt, ""},
      {"padding in the middle", "QQ==QUJD", true, std::nullopt, ""},
      // Envelope lengths.
      {"1 byte", "QQ==", true, std::nullopt, ""},
      {"2 bytes opening to a colon", "ADo=", true, ":", ""},
      {"2 bytes opening to a lone continuation", "AIA=", true, std::nullopt, ""},
      {"5 bytes, the odd one ignored", "AABoaf8=", true, "hi", ""},
      {"truncated by one character", kEnvelope.substr(0, kEnvelope.size() - 1), true, std::nullopt,
       ""},
      {"16 bytes: an IV alone", "AAAAAAAAAAAAAAAAAAAAAA==", true, std::string(8, '\0'), ""},
      {"17 bytes", "AAAAAAAAAAAAAAAAAAAAAAA=", true, std::string(8, '\0'), kAlignmentLine},
      {"31 bytes", std::string(42, 'A') + "==", true, std::string(15, '\0'), kAlignmentLine},
      {"IV and a block and a half", std::string(54, 'A') + "==", true, std::string(20, '\0'),
       kAlignmentLine},
      // Key texts of the wrong size (bytes 0x5a), and usable keys with whitespace.
      {"key of 16 bytes", "WlpaWlpaWlpaWlpaWlpaWg==", true, std::string(8, '\0'), ""},
      {"key of 24 bytes", "WlpaWlpaWlpaWlpaWlpaWlpaWlpaWlpa", true, std::string(12, '\0'),
       kAlignmentLine},
      {"key of 31 bytes", "WlpaWlpaWlpaWlpaWlpaWlpaWlpaWlpaWlpaWlpaWg==", true,
       std::string(15, '\0'), kAlignmentLine},
      {"key of 33 bytes", "WlpaWlpaWlpaWlpaWlpaWlpaWlpaWlpaWlpaWlpaWlpa", true,
       std::string(16, '\0'), kAlignmentLine},
      {"key with a trailing line feed", kKey + "\n", true, std::nullopt, ""},
      {"key with a leading space", " " + kKey, true, std::nullopt, ""},
      {"key with a trailing space", kKey + " ", true, std::nullopt, ""},
      {"key with a tab inside", insertAt(kKey, 20, "\t"), true, std::nullopt, ""},
      {"key with a line feed inside", insertAt(kKey, 20, "\n"), true, std::nullopt, ""},
  };
  return table;
}

// The library's answers for the fields the rows do not hold, computed here from first
// principles with OpenSSL directly. The e-mail rule covers only what the rows contain: ASCII
// whitespace at the ends, ASCII letters, and non-ASCII letters that are already lowercase.
std::string sha256(std::string_view bytes) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EXPECT_EQ(EVP_Digest(bytes.data(), bytes.size(), out, &size, EVP_sha256(), nullptr), 1);
  return std::string(reinterpret_cast<const char*>(out), size);
}

std::string referenceClientHash(std::string email, std::string_view password,
                                std::string_view salt) {
  const auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  while (!email.empty() && space(email.front())) email.erase(0, 1);
  while (!email.empty() && space(email.back())) email.pop_back();
  for (char& c : email) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  std::string digest = sha256(email + "_" + std::string(password) + std::string(salt));
  for (int round = 1; round < 8; ++round) digest = sha256(digest);
  std::string hex;
  for (const unsigned char c : digest) {
    hex += "0123456789abcdef"[c >> 4];
    hex += "0123456789abcdef"[c & 0x0F];
  }
  return hex;
}

std::string referenceDigestText(std::string_view email, std::string_view password) {
  const std::string digest = sha256(std::string(email) + "_" + std::string(password));
  unsigned char out[45];
  EVP_EncodeBlock(out, reinterpret_cast<const unsigned char*>(digest.data()), 32);
  return reinterpret_cast<const char*>(out);
}

// secondField is what decodeSeed(otpKey:) gives for an opened text: the field after the first
// ":", up to the next; absent without ":".
Text secondField(const Text& opened) {
  if (!opened) return std::nullopt;
  const std::size_t first = opened->find(':');
  if (first == std::string::npos) return std::nullopt;
  const std::string rest = opened->substr(first + 1);
  return rest.substr(0, rest.find(':'));
}

// printedBy runs `call` and returns everything it wrote to standard output.
std::string printedBy(const std::function<void()>& call) {
  ::testing::internal::CaptureStdout();
  call();
  return ::testing::internal::GetCapturedStdout();
}

// A column: one argument position of one operation. `check` makes the call with the row's text
// in that position and returns what it printed, after checking the result; `printed` says what
// it must have printed.
struct Column {
  const char* name;
  std::function<void(const Row&)> check;
  std::function<std::string(const Row&)> printed = [](const Row&) { return std::string(); };
};

void expectOpensTo(const Text& envelope, const std::string& text) {
  ASSERT_TRUE(envelope.has_value());
  if (text.empty()) {
    EXPECT_EQ(*envelope, "");
  } else {
    EXPECT_EQ(Quorvane::otpDecode(*envelope), text);
  }
}

void expectTokenOpensTo(const Text& token, const std::string& userId,
                        const std::string& clientHash) {
  ASSERT_TRUE(token.has_value());
  const Text text = Quorvane::otpDecode(*token);
  ASSERT_TRUE(text.has_value());
  ASSERT_EQ(text->substr(0, userId.size() + 1), userId + ":");
  const std::string inner = text->substr(userId.size() + 1);
  if (clientHash.empty()) {
    EXPECT_EQ(inner, "");
  } else {
    EXPECT_EQ(Quorvane::otpDecode(inner), clientHash);
  }
}

const std::vector<Column>& columns() {
  static const std::string keyedSeed = Quorvane::encodeSeed(kEmail, kPassword, kKey).value();
  static const std::string aesEnvelope = quorvane::test::aesSeal("sealed", kKey).value();
  static const std::string clientHash = referenceClientHash(kEmail, kPassword, kSalt);
  static const std::vector<Column> table = {
      {"otpEncode(x)",
       [](const Row& r) {
         const Text envelope = Quorvane::otpEncode(r.text);
         if (r.utf8) {
           expectOpensTo(envelope, r.text);
         } else {
           EXPECT_EQ(envelope, std::nullopt);
         }
       }},
      {"otpDecode(x)", [](const Row& r) { EXPECT_EQ(Quorvane::otpDecode(r.text), r.otpOpens); }},
      {"computeClientHash(x, p, s)",
       [](const Row& r) {
         EXPECT_EQ(Quorvane::computeClientHash(r.text, kPassword, kSalt),
                   r.utf8 ? Text(referenceClientHash(r.text, kPassword, kSalt)) : std::nullopt);
       }},
      {"computeClientHash(e, x, s)",
       [](const Row& r) {
         EXPECT_EQ(Quorvane::computeClientHash(kEmail, r.text, kSalt),
                   r.utf8 ? Text(referenceClientHash(kEmail, r.text, kSalt)) : std::nullopt);
       }},
      {"computeClientHash(e, p, x)",
       [](const Row& r) {
         EXPECT_EQ(Quorvane::computeClientHash(kEmail, kPassword, r.text),
                   r.utf8 ? Text(referenceClientHash(kEmail, kPassword, r.text)) : std::nullopt);
       }},
      {"encodeSeed(x, p)",
       [](const Row& r) {
         const Text seed = Quorvane::encodeSeed(r.text, kPassword);
         ASSERT_EQ(seed.has_value(), r.utf8);
         if (!seed) return;
         EXPECT_EQ(Quorvane::decodeSeed(*seed), referenceDigestText(r.text, kPassword));
       }},
      {"encodeSeed(e, x)",
       [](const Row& r) {
         const Text seed = Quorvane::encodeSeed(kEmail, r.text);
         ASSERT_EQ(seed.has_value(), r.utf8);
         if (!seed) return;
         EXPECT_EQ(Quorvane::decodeSeed(*seed), referenceDigestText(kEmail, r.text));
       }},
      {"encodeSeed(x, p, k)",
       [](const Row& r) {
         const Text seed = Quorvane::encodeSeed(r.text, kPassword, kKey);
         ASSERT_EQ(seed.has_value(), r.utf8);
         if (!seed) return;
         EXPECT_TRUE(Quorvane::decodeSeed(*seed, kKey));
       }},
      {"encodeSeed(e, x, k)",
       [](const Row& r) {
         const Text seed = Quorvane::encodeSeed(kEmail, r.text, kKey);
         ASSERT_EQ(seed.has_value(), r.utf8);
         if (!seed) return;
         EXPECT_TRUE(Quorvane::decodeSeed(*seed, kKey));
       }},
      {"encodeSeed(e, p, x)",
       [](const Row& r) {
         EXPECT_EQ(Quorvane::encodeSeed(kEmail, kPassword, r.text), std::nullopt);
       }},
      {"decodeSeed(x)",
       [](const Row& r) { EXPECT_EQ(Quorvane::decodeSeed(r.text), secondField(r.otpOpens)); }},
      // No row opens to a Base64 text, so no AES envelope is reached and nothing is printed.
      {"decodeSeed(x, k)", [](const Row& r) { EXPECT_FALSE(Quorvane::decodeSeed(r.text, kKey)); }},
      {"decodeSeed(otpEncode(x), k)",
       [](const Row& r) {
         const Text seed = Quorvane::otpEncode(r.text);
         ASSERT_EQ(seed.has_value(), r.utf8);
         if (!seed) return;
         EXPECT_FALSE(Quorvane::decodeSeed(*seed, kKey));
       },
       [](const Row& r) { return r.aesLine; }},
      {"decodeSeed(seed, x)",
       [](const Row& r) { EXPECT_FALSE(Quorvane::decodeSeed(keyedSeed, r.text)); }},
      {"computeLoginBearerToken(x, h)",
       [](const Row& r) {
         const Text token = Quorvane::computeLoginBearerToken(r.text, clientHash);
         if (r.utf8) {
           expectTokenOpensTo(token, r.text, clientHash);
         } else {
           EXPECT_EQ(token, std::nullopt);
         }
       }},
      {"computeLoginBearerToken(u, x)",
       [](const Row& r) {
         const Text token = Quorvane::computeLoginBearerToken("42", r.text);
         if (r.utf8) {
           expectTokenOpensTo(token, "42", r.text);
         } else {
           EXPECT_EQ(token, std::nullopt);
         }
       }},
      {"aesSeal(x, k)",
       [](const Row& r) {
         const Text envelope = quorvane::test::aesSeal(r.text, kKey);
         ASSERT_EQ(envelope.has_value(), r.utf8);
         if (!envelope) return;
         const auto opened = quorvane::codecs::aesDecrypt(*envelope, kKey);
         ASSERT_TRUE(opened.has_value());
         EXPECT_EQ(std::string(opened->begin(), opened->end()), r.text);
       }},
      {"aesSeal(t, x)",
       [](const Row& r) { EXPECT_EQ(quorvane::test::aesSeal("text", r.text), std::nullopt); }},
      {"aesDecrypt(x, k)",
       [](const Row& r) { EXPECT_EQ(quorvane::codecs::aesDecrypt(r.text, kKey), std::nullopt); },
       [](const Row& r) { return r.aesLine; }},
      {"aesDecrypt(envelope, x)",
       [](const Row& r) {
         EXPECT_EQ(quorvane::codecs::aesDecrypt(aesEnvelope, r.text), std::nullopt);
       }},
  };
  return table;
}

TEST(BadInput, EveryOperationGivesItsDefinedResultAndPrintsOnlyTheCodecsLine) {
  for (const Row& row : rows()) {
    for (const Column& column : columns()) {
      SCOPED_TRACE(std::string(column.name) + " with x = " + row.name);
      const std::string printed = printedBy([&] { column.check(row); });
      EXPECT_EQ(printed, column.printed(row));
    }
  }
}

}  // namespace
