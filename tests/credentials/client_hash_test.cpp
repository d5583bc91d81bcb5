#include "credentials/client_hash.hpp"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <unicode/uloc.h>

#include <string>
#include <vector>

#include "quorvane/quorvane.hpp"
#include "support/client_hash_answers.h"

namespace quorvane::credentials {
namespace {

TEST(ClientHash, MatchesIndependentlyComputedAnswers) {
  for (const auto& c : client_hash_answers) {
    EXPECT_EQ(Quorvane::computeClientHash(c.email, c.password, c.salt), c.hash) << c.email;
  }
}

// chainedHash is the oracle for the rows below: the input joined whole and hashed through
// OpenSSL's one-shot EVP_Digest, eight times in a row, none of the library's code on the way.
std::string chainedHash(const std::string& input) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned length = 0;
  EXPECT_EQ(EVP_Digest(input.data(), input.size(), digest, &length, EVP_sha256(), nullptr), 1);
  for (unsigned round = 1; round < kClientHashRounds; ++round) {
    EXPECT_EQ(EVP_Digest(digest, length, digest, &length, EVP_sha256(), nullptr), 1);
  }
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned i = 0; i < length; ++i) {
    hex.push_back(kDigits[digest[i] >> 4]);
    hex.push_back(kDigits[digest[i] & 0xF]);
  }
  return hex;
}

// ScopedDefaultLocale sets ICU's default locale for its lifetime, as a host's LANG or its own
// call would, and puts the one it found back.
class ScopedDefaultLocale {
 public:
  explicit ScopedDefaultLocale(const char* id) : saved_(uloc_getDefault()) { set(id); }
  ~ScopedDefaultLocale() { set(saved_.c_str()); }
  ScopedDefaultLocale(const ScopedDefaultLocale&) = delete;
  ScopedDefaultLocale& operator=(const ScopedDefaultLocale&) = delete;

 private:
  static void set(const char* id) {
    UErrorCode status = U_ZERO_ERROR;
    uloc_setDefault(id, &status);
    EXPECT_TRUE(U_SUCCESS(status)) << id;
  }
  std::string saved_;
};

// Each row is an e-mail and its normal form: the hash must be that of the normal form joined
// with the password and salt. The e-mail is lowercased in the root locale, whatever the host's
// default: under a Turkish one, "I" would become U+0131 (a dotless i) and U+0130 a plain "i".
TEST(ClientHash, TrimsExactlyTheWhitespaceClassAtBothEndsThenLowercases) {
  struct Case {
    std::string email;
    std::string normal;
  };
  std::vector<Case> cases = {
      {"  User.Name ", "user.name"},
      {"USER.NAME", "user.name"},
      {"\t\n\v\f\ruser\r\n", "user"},
      {"\xC2\x85user\xC2\xA0", "user"},          // U+0085, U+00A0
      {"\xE1\x9A\x80user\xE3\x80\x80", "user"},  // U+1680, U+3000
      {"\xE2\x80\x80\xE2\x80\x8Auser", "user"},  // U+2000, U+200A
      {"user\xE2\x80\xA8\xE2\x80\xA9", "user"},  // U+2028, U+2029
      {"\xE2\x80\xAFuser\xE2\x81\x9F", "user"},  // U+202F, U+205F
      {"user name", "user name"},                // inside stays
      {" \t ", ""},
      {"\xE2\x80\x8Buser", "\xE2\x80\x8Buser"},  // U+200B is not whitespace
      {"user\x1C", "user\x1C"},                  // nor U+001C
      {"\xEF\xBB\xBFuser", "\xEF\xBB\xBFuser"},  // nor U+FEFF
      {"\xC3\x84"
       "BC",
       "\xC3\xA4"
       "bc"},                        // "ÄBC" to "äbc"
      {"\xE1\xBA\x9E", "\xC3\x9F"},  // U+1E9E to U+00DF
      {"\xE2\x84\xAA", "k"},         // KELVIN SIGN to "k"
      {"A\xCC\x88", "a\xCC\x88"},    // combining mark kept, not composed
      {"\xC3\x84I", "\xC3\xA4i"},    // "ÄI" to "äi"
      {"\xC4\xB0", "i\xCC\x87"},     // U+0130 to "i" and U+0307
      {"\xE3\x80\x80\xC3\x84"
       "Bc@X\xC3\x84"
       ".org ",
       "\xC3\xA4"
       "bc@x\xC3\xA4.org"},  // trimmed and lowercased outside ASCII
  };
  // An ASCII e-mail is lowercased through a 256-byte buffer: lengths around it and past it.
  for (const std::size_t n : {0, 1, 255, 256, 257, 512, 700}) {
    std::string lower, mixed;
    for (std::size_t i = 0; i < n; ++i) {
      const char c = static_cast<char>('a' + i % 26);
      lower.push_back(c);
      mixed.push_back(i % 3 == 0 ? static_cast<char>(c - 'a' + 'A') : c);
    }
    cases.push_back({" \t" + mixed + "\n", lower});
  }
  const auto expectNormalForms = [&](const char* locale) {
    for (const auto& c : cases) {
      EXPECT_EQ(platform::resultString([&](platform::ResultText& out) {
                  return computeClientHash(c.email, "Pass word", "salt", out);
                }),
                chainedHash(c.normal + "_Pass wordsalt"))
          << locale << " " << testing::PrintToString(c.email);
    }
  };
  expectNormalForms(uloc_getDefault());
  const ScopedDefaultLocale turkish("tr");
  expectNormalForms(uloc_getDefault());
}

TEST(ClientHash, UsesPasswordAndSaltUnchanged) {
  const auto base = Quorvane::computeClientHash("a@b.c", "Secret", "Salt");
  ASSERT_TRUE(base);
  for (const auto& [password, salt] : std::initializer_list<std::pair<const char*, const char*>>{
           {"secret", "Salt"}, {"Secret ", "Salt"}, {"Secret", "salt"}, {"Secret", " Salt"}}) {
    EXPECT_NE(Quorvane::computeClientHash("a@b.c", password, salt), base) << password << salt;
  }
  // Nothing separates password from salt.
  EXPECT_EQ(Quorvane::computeClientHash("a@b.c", "Secr", "etSalt"), base);
  // Precomposed and decomposed spellings stay different: no normal form is applied.
  EXPECT_NE(Quorvane::computeClientHash("\xC3\xA4", "p", "s"),
            Quorvane::computeClientHash("a\xCC\x88", "p", "s"));
}

}  // namespace
}  // namespace quorvane::credentials
