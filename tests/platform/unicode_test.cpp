// Canonical equivalence: ICU normalises a text that is not ASCII into room sized up front, four
// UTF-16 units for each of the text's, and gets no more. Texts at that growth still compare,
// and no code point of the ICU in use decomposes beyond it.
#include "platform/unicode.hpp"

#include <gtest/gtest.h>
#include <unicode/normalizer2.h>
#include <unicode/utf16.h>

#include <string>

namespace quorvane::platform {
namespace {

std::string repeated(const std::string& text, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += text;
  return out;
}

TEST(CanonicallyEqual, TextsThatGrowMostUnderDecomposition) {
  // U+1F82 (one unit) decomposes into U+03B1 U+0313 U+0300 U+0345 (four); U+1D160 (two) into
  // U+1D158 U+1D165 U+1D16E (six); U+AC00 (one) into U+1100 U+1161 (two).
  const std::string u1f82 = "\xE1\xBE\x82";
  const std::string u1f82Nfd = "\xCE\xB1\xCC\x93\xCC\x80\xCD\x85";
  const std::string u1d160 = "\xF0\x9D\x85\xA0";
  const std::string u1d160Nfd = "\xF0\x9D\x85\x98\xF0\x9D\x85\xA5\xF0\x9D\x85\xAE";
  const std::string uac00 = "\xEA\xB0\x80";
  const std::string uac00Nfd = "\xE1\x84\x80\xE1\x85\xA1";
  const struct {
    std::string a, b;
    bool equal;
  } cases[] = {
      {u1f82, u1f82Nfd, true},
      {repeated(u1f82, 1000), repeated(u1f82Nfd, 1000), true},
      {repeated(u1f82Nfd, 1000), repeated(u1f82, 1000), true},
      {repeated(u1f82, 1000), repeated(u1f82Nfd, 999) + u1f82Nfd.substr(0, 6), false},
      {repeated(u1d160, 500), repeated(u1d160Nfd, 500), true},
      {repeated(uac00, 500), repeated(uac00Nfd, 500), true},
      {repeated(uac00, 500), repeated(uac00Nfd, 500) + "x", false},
      {"", "", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(canonicallyEqual(ByteView(c.a), ByteView(c.b)), c.equal)
        << c.a.size() << " and " << c.b.size() << " bytes";
  }
}

TEST(CanonicallyEqual, NoCodePointDecomposesIntoMoreThanFourUnitsPerUnit) {
  UErrorCode status = U_ZERO_ERROR;
  const UNormalizer2* normalizer = unorm2_getNFDInstance(&status);
  ASSERT_TRUE(U_SUCCESS(status));
  UChar decomposition[32];
  for (UChar32 c = 0; c <= 0x10FFFF; ++c) {
    if (U_IS_SURROGATE(c)) continue;
    status = U_ZERO_ERROR;
    const int32_t length = unorm2_getDecomposition(
        normalizer, c, decomposition, sizeof decomposition / sizeof *decomposition, &status);
    ASSERT_TRUE(U_SUCCESS(status)) << std::hex << c;
    ASSERT_LE(length, 4 * U16_LENGTH(c)) << std::hex << c;
  }
}

}  // namespace
}  // namespace quorvane::platform
