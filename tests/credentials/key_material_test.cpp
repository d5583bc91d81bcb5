#include "credentials/key_material.hpp"

#include <gtest/gtest.h>

#include "credentials/hex.hpp"
#include "platform/cipher.hpp"
#include "platform/text/base64.hpp"
#include "quorvane/quorvane.hpp"

namespace quorvane::credentials {
namespace {

bool onlyLowercaseHex(std::string_view text) {
  return text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

TEST(HexEncode, WritesLeadingZerosAndLowercase) {
  // The explicit length keeps the zero byte, where a C string would end.
  EXPECT_EQ(hexEncode(std::string_view("\x00\x0a\xff", 3)), "000aff");
  EXPECT_EQ(hexEncode(std::string_view()), "");
}

TEST(KeyText, IsTheCanonicalBase64OfThirtyTwoBytes) {
  const auto key = Quorvane::generateRandomAESKeyString();
  ASSERT_TRUE(key);
  // 32 bytes are ten groups of three, giving 40 characters, and two bytes over, giving three more
  // and one '=' at index 43.
  ASSERT_EQ(key->size(), 44u);
  EXPECT_EQ(key->back(), '=');
  EXPECT_EQ(
      key->find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/", 0),
      43u);
  const auto bytes = platform::base64Decode(*key);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(bytes->size(), platform::kAesKeyBytes);
  // Fails if the last digit's two spare bits are not zero.
  EXPECT_EQ(platform::base64Encode(*bytes), *key);
}

TEST(SaltText, IsSixtyFourLowercaseHexDigits) {
  const auto salt = Quorvane::generateSalt();
  ASSERT_TRUE(salt);
  EXPECT_EQ(salt->size(), 2 * kSaltBytes);
  EXPECT_TRUE(onlyLowercaseHex(*salt)) << *salt;
}

TEST(RandomMaterial, DiffersFromCallToCall) {
  // Two absent results compare equal, so failed draws fail here too.
  EXPECT_NE(Quorvane::generateRandomAESKeyString(), Quorvane::generateRandomAESKeyString());
  EXPECT_NE(Quorvane::generateSalt(), Quorvane::generateSalt());
}

}  // namespace
}  // namespace quorvane::credentials
