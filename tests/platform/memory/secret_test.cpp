// The wiping types wipe: what a fixed-size secret or a stack buffer held is gone once it leaves
// scope, and a secret buffer's storage is cleansed before it goes back to the heap.
#include "platform/memory/secret.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace quorvane::platform {
namespace {

bool allZero(const unsigned char* bytes, std::size_t n) {
  return std::all_of(bytes, bytes + n, [](unsigned char b) { return b == 0; });
}

// Each object lives in storage the test owns, so its bytes can be read after it is gone.
TEST(SecretArray, CleansTheValueWhenItLeavesScope) {
  alignas(SecretArray<32>) unsigned char storage[sizeof(SecretArray<32>)];
  auto* digest = new (storage) SecretArray<32>;
  std::memset(digest->data(), 0xA5, digest->size());
  digest->~SecretArray();
  // GCC takes storage whose object has gone as holding nothing and warns of the read; reading
  // through a pointer it cannot follow shows what the destructor left.
  const unsigned char* left = storage;
  __asm__ __volatile__("" : "+r"(left) : : "memory");
  EXPECT_TRUE(allZero(left, sizeof storage));
}

// wipeBytes at sizes short and long, each at several alignments: every byte in range is zero, and
// none beside it is written.
TEST(WipeBytes, ZeroesExactlyTheRangeAtEverySizeAndAlignment) {
  const std::size_t sizes[] = {1,    2,     3,     4,     7,     8,    15,   16,
                               31,   32,    33,    100,   2048,  2049, 2080, 2180,
                               4097, 12288, 65535, 65536, 65537, 70000};
  constexpr std::size_t kMargin = 64;
  std::vector<unsigned char> buffer(70000 + 2 * kMargin);
  for (const std::size_t n : sizes) {
    for (const std::size_t offset : {0, 1, 8, 31, 33}) {
      std::fill(buffer.begin(), buffer.end(), 0xA5);
      unsigned char* const at = buffer.data() + kMargin + offset;
      wipeBytes(at, n);
      EXPECT_TRUE(allZero(at, n)) << n << " bytes at offset " << offset;
      const auto untouched = [](const unsigned char* from, const unsigned char* to) {
        return std::all_of(from, to, [](unsigned char b) { return b == 0xA5; });
      };
      EXPECT_TRUE(untouched(buffer.data(), at)) << n << " bytes at offset " << offset;
      EXPECT_TRUE(untouched(at + n, buffer.data() + buffer.size()))
          << n << " bytes at offset " << offset;
    }
  }
}

TEST(StackSecret, CleansWhatWasUsedWhenItGoes) {
  // A wider use after a narrower one, and a narrower one after a wider one.
  const std::size_t uses[][2] = {{10, 40}, {40, 10}};
  for (const auto& use : uses) {
    alignas(StackSecret<64>) unsigned char storage[sizeof(StackSecret<64>)];
    auto* secret = new (storage) StackSecret<64>;
    for (const std::size_t n : use) std::memset(secret->use(n), 0xA5, n);
    secret->~StackSecret();
    // The buffer is the object's first member.
    EXPECT_TRUE(allZero(storage, 40)) << use[0] << " then " << use[1];
  }
}

}  // namespace
}  // namespace quorvane::platform
