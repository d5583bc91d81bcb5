// Results are written in place: a std::string lengthened without being written keeps what it
// held and ends in its NUL, and a result too long to allocate is refused, not thrown.
#include "platform/memory/result_text.hpp"

#include <gtest/gtest.h>

#include <cstdint>

namespace quorvane::platform {
namespace {

TEST(ResultText, ResizeUninitializedKeepsTheTextAndTerminatesIt) {
  std::string text = "kept";
  for (const std::size_t n : {4, 15, 16, 100, 5000, 7, 0}) {
    resizeUninitialized(text, n);
    ASSERT_EQ(text.size(), n);
    EXPECT_EQ(text.c_str()[n], '\0') << n;
    for (std::size_t i = 0; i < n; ++i) text[i] = static_cast<char>('a' + i % 26);
  }
  text = "kept";
  resizeUninitialized(text, 5000);
  EXPECT_EQ(text.substr(0, 4), "kept");
}

TEST(ResultText, HandsOverWhatTheOperationWroteAndNothingOnFailure) {
  EXPECT_EQ(
      resultString([](ResultText& out) { return out.assign(ByteView(std::string_view("text"))); }),
      "text");
  EXPECT_EQ(resultString([](ResultText& out) { return out.assign(ByteView()); }), "");
  EXPECT_EQ(resultString([](ResultText& out) {
              char* const bytes = out.allocate(3);
              bytes[0] = 'x';
              return false;
            }),
            std::nullopt);
  EXPECT_EQ(resultString([](ResultText& out) { return out.allocate(SIZE_MAX) != nullptr; }),
            std::nullopt);
}

}  // namespace
}  // namespace quorvane::platform
