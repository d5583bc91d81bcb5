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

// A text checked piece by piece: a piece is refused as soon as something ill-formed stands before
// its last three bytes (which may begin a character that goes on into the next piece), and the
// whole text's verdict is that of isValidUtf8 wherever it is cut.
TEST(Utf8, ChecksATextPieceByPiece) {
  const struct {
    std::string_view hex;
    bool fed;  // whether the text as one piece is taken, its end still open
  } cases[] = {
      {"", true},
      {"41", true},
      {"41c2", true},
      {"41e282", true},
      {"41f09f98", true},
      {"41c280", true},
      {"41e282ac", true},
      {"c280e282ac", true},
      {"e282ac41", true},
      {"4142434445", true},
      {"80414243", false},
      {"c0804142", false},
      {"41eda08041", false},
      {"e2e282ac41", false},
      {"41424344f0", true},
      {"41424344ff", true},
  };
  for (const auto& c : cases) {
    const std::string text = test::fromHex(c.hex);
    Utf8Stream stream;
    ASSERT_EQ(stream.feed(ByteView(text)), c.fed) << c.hex;
    if (c.fed) {
      EXPECT_EQ(stream.finish(), isValidUtf8(ByteView(text))) << c.hex;
    }
  }
  const std::string texts[] = {std::string(100, 'a') + "\xE2\x82\xAC" + std::string(40, 'b'),
                               "\xF0\x9F\x98\x80\xC3\xA9" + std::string(70, 'c'),
                               std::string(50, 'a') + "\xE2\x82" + std::string(50, 'b'),
                               std::string(64, 'a') + "\xED\xA0\x80",
                               // an ill-formed byte right after a character cut by a piece end
                               std::string(9, 'a') + "\xE2\x82\xAC\xFF" + std::string(8, 'd'),
                               std::string(9, 'e') + "\xC3\xA9\xC3" + "ff"};
  for (const std::string& text : texts) {
    const ByteView all(text);
    for (std::size_t cut = 1; cut < text.size(); ++cut) {
      // Each piece in a buffer of its own, so that nothing is read across a piece's end.
      Utf8Stream stream;
      bool valid = true;
      for (std::size_t at = 0; valid && at < text.size(); at += cut) {
        const std::string piece(text.substr(at, cut));
        valid = stream.feed(ByteView(piece));
      }
      valid = valid && stream.finish();
      EXPECT_EQ(valid, isValidUtf8(all)) << cut << " " << text.size();
    }
  }
}

}  // namespace
}  // namespace quorvane::platform
