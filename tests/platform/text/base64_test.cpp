#include "platform/text/base64.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "platform/text/base64_kernels.hpp"
#include "support/base64_paths.hpp"

namespace quorvane::platform {
namespace {

// Every test below runs once for each path of the codec.
class Base64 : public test::Base64PathTest {
 protected:
  std::optional<std::string> decodeToString(std::string_view text) const {
    const auto bytes = base64Decode(text, path());
    if (!bytes) return std::nullopt;
    return std::string(asText(*bytes));
  }
};
QUORVANE_FOR_EVERY_BASE64_PATH(Base64);

// RFC 4648, section 10.
TEST_P(Base64, EncodesAndDecodesTheRfcVectors) {
  const std::pair<std::string_view, std::string_view> vectors[] = {{"", ""},
                                                                   {"f", "Zg=="},
                                                                   {"fo", "Zm8="},
                                                                   {"foo", "Zm9v"},
                                                                   {"foob", "Zm9vYg=="},
                                                                   {"fooba", "Zm9vYmE="},
                                                                   {"foobar", "Zm9vYmFy"}};
  for (const auto& [plain, encoded] : vectors) {
    EXPECT_EQ(base64Encode(plain, path()), encoded);
    EXPECT_EQ(decodeToString(encoded), plain) << encoded;
  }
}

TEST_P(Base64, RejectsEveryTextButTheCanonicalOne) {
  const std::string_view rejected[] = {
      "Zg", "Zg=", "Z", "Z===", "====", "=Zm9", "ab=c",
      "Zg==Zg==", "Zm9vYmFy=", "Zm9v====", "Zm9v\n", "Zm9v\r\nYmFy", " Zm9v", "Zm9v ", "Zm9v YmFy",
      "\tZm9v", "Zm-v", "Zm_v",
      // Non-zero bits below the last byte: these decode to "f" and "fo" elsewhere.
      "Zh==", "dv==", "Zm9=",
      // NUL and bytes above 0x7F are outside the alphabet too.
      std::string_view("Zm\0v", 4), "Zm\xC3\xA9"};
  for (const auto text : rejected) {
    EXPECT_FALSE(base64Decode(text, path())) << testing::PrintToString(text);
  }
}

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The byte lengths of the texts that faults are put into: 10 to 27 end in a block that overlaps
// the one before it; from 33 (eleven groups) on, the vector paths' wide blocks (32 and 64
// characters) hold characters too, each way they end.
std::vector<std::size_t> faultLengths() {
  std::vector<std::size_t> lengths;
  for (std::size_t length = 10; length <= 27; ++length) lengths.push_back(length);
  for (const std::size_t length : {33, 34, 35, 42, 45, 48, 49, 50, 51, 57, 66, 96}) {
    lengths.push_back(length);
  }
  return lengths;
}

// Texts of four groups and more end in one block that overlaps the one before it: a fault must
// be caught in every lane of it, by the one-shot decoder and by a whole read alike.
TEST_P(Base64, RejectsAFaultAnywhereInTextsThatEndInAnOverlappingBlock) {
  std::mt19937 rng(8);
  for (const std::size_t length : faultLengths()) {
    std::string bytes(length, '\0');
    for (auto& c : bytes) c = static_cast<char>(rng());
    const std::string text = base64Encode(bytes, path());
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
      EXPECT_FALSE(base64Decode(bad, path())) << length << " " << testing::PrintToString(bad);
      const auto reader = Base64Reader::open(bad, path());
      if (!reader) continue;
      std::vector<std::uint8_t> out(reader->size());
      EXPECT_FALSE(reader->read(0, out.size(), out.data()))
          << length << " " << testing::PrintToString(bad);
    }
  }
}

TEST_P(Base64, RoundTripsRandomBytesOfEveryLengthRemainder) {
  std::mt19937 rng(7);
  for (std::size_t length = 0; length < 300; ++length) {
    std::string bytes(length, '\0');
    for (auto& c : bytes) c = static_cast<char>(rng());
    const std::string text = base64Encode(bytes, path());
    ASSERT_EQ(text.size(), base64EncodedSize(length));
    ASSERT_EQ(decodeToString(text), bytes) << length;
  }
}

// The dispatched path is the widest this CPU runs, and runs on it: a path whose instructions the
// CPU lacks dies here. QUORVANE_BASE64_DISPATCHED, when set (by the runs under an emulator, which
// choose the CPU), names the one expected.
TEST(Base64Dispatch, ChoosesTheWidestPathThisCpuRuns) {
  Base64Path widest = Base64Path::kPortable;
  for (const Base64Path path : base64PathsBuilt()) {
    if (base64Kernels(path) != nullptr) widest = path;
  }
  ASSERT_NE(base64Kernels(Base64Path::kPortable), nullptr);
  EXPECT_EQ(base64PathOf(base64Dispatched()), widest);
  EXPECT_EQ(&base64Dispatched(), base64Kernels(widest));
  if (const char* expected = std::getenv("QUORVANE_BASE64_DISPATCHED")) {
    EXPECT_STREQ(base64PathName(base64PathOf(base64Dispatched())), expected);
  }
  // Long enough for the widest blocks, both ways.
  std::mt19937 rng(11);
  std::string bytes(1000, '\0');
  for (auto& c : bytes) c = static_cast<char>(rng());
  const auto decoded = base64Decode(base64Encode(bytes, base64Dispatched()), base64Dispatched());
  ASSERT_TRUE(decoded);
  EXPECT_EQ(asText(*decoded), bytes);
}

}  // namespace
}  // namespace quorvane::platform
