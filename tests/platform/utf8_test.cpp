#include "platform/text/utf8.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

#include "support/test_util.hpp"

namespace quorvane::platform {
namespace {

// Unicode Standard ch. 3, Table 3-7; RFC 3629.
TEST(Utf8, AcceptsWellFormedBoundaryValues) {
  const std::string_view valid[] = {"",         "7f",       "c280",   "dfbf",
                                    "e0a080",   "ed9fbf",   "ee8080", "efbfbf",
                                    "f0908080", "f48fbfbf", "00",     "41004200"};
  for (const auto hex : valid) EXPECT_TRUE(isValidUtf8(test::fromHex(hex))) << hex;
}

TEST(Utf8, RejectsIllFormedSequences) {
  const std::string_view invalid[] = {
      "c080",     "c1bf",     "e080af", "f0808080",  // overlong
      "eda080",   "edbfbf",                          // encoded surrogates
      "f4908080", "f5808080",                        // above U+10FFFF
      "fe",       "ff",       "80",     "41bf42",    // never a lead byte
      "e282",     "f09080",   "c2",                  // cut off
      "e2e282ac"};                                   // a lead byte where a trail byte belongs
  for (const auto hex : invalid) EXPECT_FALSE(isValidUtf8(test::fromHex(hex))) << hex;
}

TEST(Utf8, FindsAnIllFormedByteAfterALongAsciiRun) {
  std::string text(1000, 'a');
  EXPECT_TRUE(isValidUtf8(text));
  for (const std::size_t at : {0u, 7u, 8u, 31u, 63u, 64u, 100u, 959u, 960u, 999u}) {
    std::string bad = text;
    bad[at] = '\x80';
    EXPECT_FALSE(isValidUtf8(bad)) << at;
  }
}

// A text checked piece by piece: from a non-ASCII byte among a piece's last three on, the bytes
// are left for the next piece, anything ill-formed before that is refused, and the whole text's
// verdict is that of isValidUtf8 wherever it is cut.
TEST(Utf8, ChecksATextPieceByPiece) {
  const struct {
    std::string_view hex;
    std::optional<std::size_t> prefix;
  } cases[] = {
      {"", 0},
      {"41", 1},
      {"41c2", 1},
      {"41e282", 1},
      {"41f09f98", 1},
      {"41c280", 1},
      {"41e282ac", 1},
      {"c280e282ac", 2},
      {"e282ac41", 4},
      {"4142434445", 5},
      {"80414243", {}},
      {"c0804142", {}},
      {"41eda08041", {}},
      {"e2e282ac41", {}},
      {"41424344f0", 4},
      {"41424344ff", 4},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(validUtf8Prefix(test::fromHex(c.hex)), c.prefix) << c.hex;
  }
  const std::string texts[] = {std::string(100, 'a') + "\xE2\x82\xAC" + std::string(40, 'b'),
                               "\xF0\x9F\x98\x80\xC3\xA9" + std::string(70, 'c'),
                               std::string(50, 'a') + "\xE2\x82" + std::string(50, 'b'),
                               std::string(64, 'a') + "\xED\xA0\x80"};
  for (const std::string& text : texts) {
    const ByteView all(text);
    for (std::size_t cut = 1; cut < text.size(); ++cut) {
      std::size_t checked = 0;
      bool valid = true;
      for (std::size_t end = cut; valid; end = std::min(end + cut, text.size())) {
        const auto whole = validUtf8Prefix(ByteView(all.data() + checked, end - checked));
        valid = whole.has_value();
        if (valid) checked += *whole;
        if (end == text.size()) break;
      }
      valid = valid && isValidUtf8(ByteView(all.data() + checked, text.size() - checked));
      EXPECT_EQ(valid, isValidUtf8(all)) << cut << " " << text.size();
    }
  }
}

}  // namespace
}  // namespace quorvane::platform
