/*
 * Checks the public C++ interface's types and exception guarantees at compile time, and its
 * version constants at run time.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <type_traits>

#include "quorvane/quorvane.hpp"

namespace {

static_assert(!std::is_default_constructible_v<Quorvane>);
// The operand is never run; converting the literals to the parameters must not throw either.
static_assert(noexcept(Quorvane::otpEncode("")));
static_assert(noexcept(Quorvane::decodeSeed("", "")));
static_assert(std::is_same_v<decltype(Quorvane::decodeSeed("")), std::optional<std::string>>);
static_assert(std::is_same_v<decltype(Quorvane::decodeSeed("", "")), bool>);

TEST(VersionConstants, HoldTheirExactValues) {
  EXPECT_EQ(QuorvaneVersionNumber, 1.0);
  // The string comparison and strlen below need a char pointer to NUL-terminated text.
  const char* text = reinterpret_cast<const char*>(QuorvaneVersionString);
  EXPECT_STREQ(text, "@(#)PROGRAM:Quorvane  PROJECT:QuorvaneFramework-1\n");
  EXPECT_EQ(text[std::strlen(text) - 1], '\n');
}

}  // namespace
