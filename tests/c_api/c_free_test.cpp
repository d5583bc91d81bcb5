// quorvane_free against a caller's mistakes: a pointer it did not hand out, or one it already
// released, stops the process with one line before any memory is wiped. Each case runs in a
// child process (a death test).
#include <gtest/gtest.h>

#include <cstring>

#include "quorvane/quorvane.h"
#include "support/sanitizers.hpp"

namespace {

constexpr char kRefusal[] = "quorvane_free: not a buffer from this library, or one already freed";

TEST(QuorvaneFree, StopsAtAPointerItDidNotHandOut) {
  // Bytes ahead of the pointer that read as a huge length: wiping by it would run through the
  // caller's memory.
  static unsigned char foreign[64];
  std::memset(foreign, 0xFF, sizeof foreign);
  EXPECT_DEATH(quorvane_free(reinterpret_cast<char*>(foreign + 32)), kRefusal);
  // The process that survives the check still owns its memory unchanged.
  for (const unsigned char b : foreign) ASSERT_EQ(b, 0xFF);
}

TEST(QuorvaneFree, StopsAtASecondFreeOfTheSameBuffer) {
#ifdef QUORVANE_TEST_ASAN
  GTEST_SKIP() << "AddressSanitizer reports the read of the released header first";
#endif
  EXPECT_DEATH(
      {
        char* salt = nullptr;
        if (quorvane_generate_salt(&salt, nullptr) != 0) std::abort();
        quorvane_free(salt);
        quorvane_free(salt);
      },
      kRefusal);
}

TEST(QuorvaneFree, ReleasesEveryBufferItHandedOut) {
  for (int i = 0; i < 1000; ++i) {
    char* key = nullptr;
    std::size_t length = 0;
    ASSERT_EQ(quorvane_generate_random_aes_key_string(&key, &length), 0);
    ASSERT_EQ(length, 44U);
    quorvane_free(key);
  }
}

}  // namespace
