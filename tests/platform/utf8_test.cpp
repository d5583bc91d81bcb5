#include "platform/utf8.hpp"

#include <gtest/gtest.h>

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
  for (const std::size_t at : {0u, 7u, 8u, 999u}) {
    std::string bad = text;
    bad[at] = '\x80';
    EXPECT_FALSE(isValidUtf8(bad)) << at;
  }
}

}  // namespace
}  // namespace quorvane::platform
