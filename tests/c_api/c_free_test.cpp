// quorvane_free against a caller's mistakes: a pointer it did not hand out, one it already
// released, or a buffer whose header was overwritten, stops the process with one line before
// any memory is wiped. Each case runs in a child process (a death test).
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <thread>

#include "quorvane/quorvane.h"
#include "support/sanitizers.hpp"

namespace {

constexpr char kRefusal[] = "quorvane_free: not a buffer from this library, or one already freed";

// The header the library keeps ahead of each buffer, as wide as keeps the text maximally
// aligned: a check word, then the length word.
constexpr std::size_t kHeaderSize = alignof(std::max_align_t) > 2 * sizeof(std::size_t)
                                        ? alignof(std::max_align_t)
                                        : 2 * sizeof(std::size_t);

unsigned char* lengthWord(char* buffer) {
  return reinterpret_cast<unsigned char*>(buffer) - kHeaderSize + sizeof(std::size_t);
}

// publicCheck is a check value computed from nothing but the block's address, its length and a
// known value in place of the one the library draws (none, or its fixed fallback), by the
// formula that anyone reading the library's source can apply.
std::size_t publicCheck(const unsigned char* block, std::size_t length, std::uint64_t known) {
  std::uint64_t v = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(block)) ^
                    (static_cast<std::uint64_t>(length) << 1) ^ known;
  v ^= v >> 33;
  v *= 0xff51'afd7'ed55'8ccdULL;
  v ^= v >> 33;
  return static_cast<std::size_t>(v | 1U);
}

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

TEST(QuorvaneFree, StopsAtABufferWhoseLengthWordWasChanged) {
  // Wiping by a longer length would run past the buffer; a shorter one is a mistake as well.
  for (const std::size_t change : {std::size_t{1}, SIZE_MAX}) {
    EXPECT_DEATH(
        {
          char* salt = nullptr;
          if (quorvane_generate_salt(&salt, nullptr) != 0) std::abort();
          std::size_t length = 0;
          std::memcpy(&length, lengthWord(salt), sizeof length);
          length += change;
          std::memcpy(lengthWord(salt), &length, sizeof length);
          quorvane_free(salt);
        },
        kRefusal)
        << "length changed by " << static_cast<std::ptrdiff_t>(change);
  }
}

TEST(QuorvaneFree, StopsAtAHeaderTheCallerWrote) {
  // A block of the library's allocator with a header written as the library would, but for
  // the value it draws at random when it is loaded.
  for (const std::uint64_t known : {std::uint64_t{0}, std::uint64_t{0x5175'6f72'7661'6e65ULL}}) {
    EXPECT_DEATH(
        {
          constexpr std::size_t kLength = 8;
          auto* block = static_cast<unsigned char*>(::operator new(kHeaderSize + kLength + 1));
          const std::size_t length = kLength;
          const std::size_t check = publicCheck(block, length, known);
          std::memcpy(block, &check, sizeof check);
          std::memcpy(block + sizeof check, &length, sizeof length);
          std::memset(block + kHeaderSize, 'x', kLength + 1);
          quorvane_free(reinterpret_cast<char*>(block + kHeaderSize));
        },
        kRefusal)
        << "written with the value " << std::hex << known;
  }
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

// A buffer may be freed on any thread, as any C allocation may: made on one thread, freed on
// another, whichever of them is the main one. A check tied to the thread that made the buffer
// would stop the process at the first such free.
TEST(QuorvaneFree, ReleasesABufferOnAnotherThreadThanTheOneThatMadeIt) {
  EXPECT_EXIT(
      {
        const auto make = [] {
          char* salt = nullptr;
          if (quorvane_generate_salt(&salt, nullptr) != 0) std::abort();
          return salt;
        };
        char* madeHere = make();
        std::thread([&] { quorvane_free(madeHere); }).join();
        char* madeThere = nullptr;
        std::thread([&] { madeThere = make(); }).join();
        quorvane_free(madeThere);
        char* madeOnOne = nullptr;
        std::thread([&] { madeOnOne = make(); }).join();
        std::thread([&] { quorvane_free(madeOnOne); }).join();
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
