// The wiping types wipe: what a fixed-size secret or a stack buffer held is gone once it leaves
// scope, and a secret buffer's storage is cleansed before it goes back to the heap.
#include "platform/secret.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <new>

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
