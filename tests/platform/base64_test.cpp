#include "platform/base64.hpp"

#include <gtest/gtest.h>

#include <random>

namespace quorvane::platform {
namespace {

std::optional<std::string> decodeToString(std::string_view text) {
  const auto bytes = base64Decode(text);
  if (!bytes) return std::nullopt;
  return std::string(asText(*bytes));
}

// RFC 4648, section 10.
TEST(Base64, EncodesAndDecodesTheRfcVectors) {
  const std::pair<std::string_view, std::string_view> vectors[] = {{"", ""},
                                                                   {"f", "Zg=="},
                                                                   {"fo", "Zm8="},
                                                                   {"foo", "Zm9v"},
                                                                   {"foob", "Zm9vYg=="},
                                                                   {"fooba", "Zm9vYmE="},
                                                                   {"foobar", "Zm9vYmFy"}};
  for (const auto& [plain, encoded] : vectors) {
    EXPECT_EQ(base64Encode(plain), encoded);
    EXPECT_EQ(decodeToString(encoded), plain) << encoded;
  }
}

TEST(Base64, RejectsEveryTextButTheCanonicalOne) {
  const std::string_view rejected[] = {
      "Zg", "Zg=", "Z", "Z===", "====", "=Zm9", "ab=c",
      "Zg==Zg==", "Zm9vYmFy=", "Zm9v====", "Zm9v\n", "Zm9v\r\nYmFy", " Zm9v", "Zm9v ", "Zm9v YmFy",
      "\tZm9v", "Zm-v", "Zm_v",
      // Non-zero bits below the last byte: these decode to "f" and "fo" elsewhere.
      "Zh==", "dv==", "Zm9=",
      // NUL and bytes above 0x7F are outside the alphabet too.
      std::string_view("Zm\0v", 4), "Zm\xC3\xA9"};
  for (const auto text : rejected) EXPECT_FALSE(base64Decode(text)) << testing::PrintToString(text);
}

TEST(Base64, RoundTripsRandomBytesOfEveryLengthRemainder) {
  std::mt19937 rng(7);
  for (std::size_t length = 0; length < 300; ++length) {
    std::string bytes(length, '\0');
    for (auto& c : bytes) c = static_cast<char>(rng());
    const std::string text = base64Encode(bytes);
    ASSERT_EQ(text.size(), base64EncodedSize(length));
    ASSERT_EQ(decodeToString(text), bytes) << length;
  }
}

}  // namespace
}  // namespace quorvane::platform
