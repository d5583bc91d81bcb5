#include "platform/base64.hpp"

#include <gtest/gtest.h>

#include <random>
#include <vector>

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

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Texts of four groups and more end in one block that overlaps the one before it: a fault must
// be caught in every lane of it, by the one-shot decoder and by a whole read alike.
TEST(Base64, RejectsAFaultAnywhereInTextsThatEndInAnOverlappingBlock) {
  std::mt19937 rng(8);
  for (std::size_t length = 10; length <= 27; ++length) {
    std::string bytes(length, '\0');
    for (auto& c : bytes) c = static_cast<char>(rng());
    const std::string text = base64Encode(bytes);
    const std::size_t padding = text.size() - text.find_last_not_of('=') - 1;
    std::vector<std::string> faults;
    for (std::size_t at = 0; at < text.size() - padding; ++at) {
      // Every byte outside the alphabet, the neighbours of its ranges among them.
      for (int byte = 0; byte < 256; ++byte) {
        const char c = static_cast<char>(byte);
        if (kAlphabet.find(c) != std::string_view::npos) continue;
        // One more "=" at the end makes another canonical length, not a fault.
        if (c == '=' && padding < 2 && at == text.size() - padding - 1) continue;
        std::string bad = text;
        bad[at] = c;
        faults.push_back(bad);
      }
    }
    // Set bits below the last byte, in the character before the "=".
    if (padding > 0) {
      std::string bad = text;
      char& last = bad[text.size() - padding - 1];
      last = kAlphabet[kAlphabet.find(last) | 1];
      faults.push_back(bad);
    }
    for (const std::string& bad : faults) {
      EXPECT_FALSE(base64Decode(bad)) << length << " " << testing::PrintToString(bad);
      const auto reader = Base64Reader::open(bad);
      if (!reader) continue;
      std::vector<std::uint8_t> out(reader->size());
      EXPECT_FALSE(reader->read(0, out.size(), out.data()))
          << length << " " << testing::PrintToString(bad);
    }
  }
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
