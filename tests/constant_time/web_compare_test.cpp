// The web backend's comparison of secrets (src/platform/web/compare.cpp), which has no crypto
// library's comparison to rely on, compiled here for this machine and run under valgrind's
// memcheck with both sides marked undefined: a loop that stops at the first difference, or any
// other branch on the bytes, is a reported error and fails the test. The WebAssembly module is
// built from the same source by another clang; there is no memcheck for it.
#include <gtest/gtest.h>
#include <valgrind/memcheck.h>

#include <string>

#include "platform/compare.hpp"

namespace quorvane::platform {
namespace {

TEST(ConstantTimeWeb, ComparesSecretsWithoutBranchingOnThem) {
  ASSERT_TRUE(RUNNING_ON_VALGRIND) << "run under valgrind --tool=memcheck";
  const std::string key(64, 'k');
  // Equal, and differing at the first, a middle and the last byte, and everywhere.
  const std::pair<std::string, bool> cases[] = {{key, true},
                                                {"x" + key.substr(1), false},
                                                {key.substr(0, 31) + "x" + key.substr(32), false},
                                                {key.substr(0, 63) + "x", false},
                                                {std::string(64, 'x'), false}};
  for (const auto& [other, equal] : cases) {
    std::string a = key;
    std::string b = other;
    const unsigned errorsBefore = VALGRIND_COUNT_ERRORS;
    VALGRIND_MAKE_MEM_UNDEFINED(a.data(), a.size());
    VALGRIND_MAKE_MEM_UNDEFINED(b.data(), b.size());
    bool same = constantTimeEqual(ByteView(a), ByteView(b));
    VALGRIND_MAKE_MEM_DEFINED(&same, sizeof same);
    EXPECT_EQ(VALGRIND_COUNT_ERRORS, errorsBefore) << "memcheck saw a branch on the compared bytes";
    VALGRIND_MAKE_MEM_DEFINED(a.data(), a.size());
    VALGRIND_MAKE_MEM_DEFINED(b.data(), b.size());
    EXPECT_EQ(same, equal) << other;
  }
}

}  // namespace
}  // namespace quorvane::platform
