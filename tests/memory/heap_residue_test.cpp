// Nothing the library frees still holds data: every heap block it releases during a call has
// been wiped, because every buffer it uses for secrets (texts in transit, key bytes, pads,
// plaintexts, cipher output) is a wiping one. The test replaces the global allocation functions
// of this program and, while a call runs, inspects each block as it is freed.
//
// Only blocks from operator new are seen; OpenSSL and ICU allocate with malloc and wipe their
// own key material. Short std::string values live inside the object and never reach the heap,
// so the inputs are long enough that every in-transit text would.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <string>

#include "quorvane/quorvane.hpp"

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QUORVANE_SANITIZED_ALLOCATOR 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QUORVANE_SANITIZED_ALLOCATOR 1
#endif

namespace {

thread_local bool armed = false;
thread_local std::size_t dirtyBlocks = 0;
thread_local char firstDirty[64] = {};

#ifndef QUORVANE_SANITIZED_ALLOCATOR
// Each block carries its size in a header ahead of the caller's bytes.
constexpr std::size_t kHeader = alignof(std::max_align_t);

void* allocate(std::size_t size) {
  auto* block = static_cast<unsigned char*>(std::malloc(size + kHeader));
  if (block == nullptr) throw std::bad_alloc();
  std::memcpy(block, &size, sizeof size);
  return block + kHeader;
}

void release(void* p) noexcept {
  if (p == nullptr) return;
  auto* block = static_cast<unsigned char*>(p) - kHeader;
  std::size_t size = 0;
  std::memcpy(&size, block, sizeof size);
  if (armed) {
    const auto* bytes = static_cast<const unsigned char*>(p);
    for (std::size_t i = 0; i < size; ++i) {
      if (bytes[i] != 0) {
        if (dirtyBlocks++ == 0) {
          const std::size_t n = size < sizeof firstDirty - 1 ? size : sizeof firstDirty - 1;
          for (std::size_t j = 0; j < n; ++j) {
            firstDirty[j] = bytes[j] >= 0x20 && bytes[j] < 0x7F ? static_cast<char>(bytes[j]) : '.';
          }
          firstDirty[n] = '\0';
        }
        break;
      }
    }
  }
  std::free(block);
}

#endif

}  // namespace

#ifndef QUORVANE_SANITIZED_ALLOCATOR
void* operator new(std::size_t size) {
  return allocate(size);
}
void* operator new[](std::size_t size) {
  return allocate(size);
}
void operator delete(void* p) noexcept {
  release(p);
}
void operator delete[](void* p) noexcept {
  release(p);
}
void operator delete(void* p, std::size_t /*size*/) noexcept {
  release(p);
}
void operator delete[](void* p, std::size_t /*size*/) noexcept {
  release(p);
}
#endif

namespace {

const std::string kKey = "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=";
const std::string kEmail = "someone.with.a.long.address@example.com";
const std::string kPassword = "a password long enough for the heap";

struct Call {
  const char* name;
  std::function<void()> run;
};

TEST(HeapResidue, EveryBlockFreedDuringACallIsWiped) {
#ifdef QUORVANE_SANITIZED_ALLOCATOR
  GTEST_SKIP() << "the sanitizer owns the allocation functions in this build";
#endif
  const std::string keyedSeed = Quorvane::encodeSeed(kEmail, kPassword, kKey).value();
  const std::string plainSeed = Quorvane::encodeSeed(kEmail, kPassword).value();
  const std::string envelope = Quorvane::otpEncode(kPassword).value();
  const std::string clientHash = Quorvane::computeClientHash(kEmail, kPassword, "salt").value();
  // Long seeds are opened in pieces, their field gathered as it comes.
  const std::string longPassword(5000, 'L');
  const std::string longKeyedSeed = Quorvane::encodeSeed(kEmail, longPassword, kKey).value();
  const std::string longPlainSeed = Quorvane::encodeSeed(kEmail, longPassword).value();
  // Results are kept until the check is over: they belong to the caller, who frees them.
  std::vector<std::optional<std::string>> results;
  results.reserve(64);
  const std::vector<Call> calls = {
      {"generateRandomAESKeyString",
       [&] { results.push_back(Quorvane::generateRandomAESKeyString()); }},
      {"generateSalt", [&] { results.push_back(Quorvane::generateSalt()); }},
      {"computeClientHash",
       [&] { results.push_back(Quorvane::computeClientHash(kEmail, kPassword, "salt")); }},
      {"otpEncode", [&] { results.push_back(Quorvane::otpEncode(kPassword)); }},
      {"otpDecode", [&] { results.push_back(Quorvane::otpDecode(envelope)); }},
      {"encodeSeed(email, password)",
       [&] { results.push_back(Quorvane::encodeSeed(kEmail, kPassword)); }},
      {"encodeSeed(email, password, hashKey)",
       [&] { results.push_back(Quorvane::encodeSeed(kEmail, kPassword, kKey)); }},
      {"decodeSeed(otpKey)", [&] { results.push_back(Quorvane::decodeSeed(plainSeed)); }},
      {"decodeSeed(otpKey, hashKey)", [&] { EXPECT_TRUE(Quorvane::decodeSeed(keyedSeed, kKey)); }},
      {"encodeSeed(email, long password, hashKey)",
       [&] { results.push_back(Quorvane::encodeSeed(kEmail, longPassword, kKey)); }},
      {"decodeSeed(long otpKey)", [&] { results.push_back(Quorvane::decodeSeed(longPlainSeed)); }},
      {"decodeSeed(long otpKey, hashKey)",
       [&] { EXPECT_TRUE(Quorvane::decodeSeed(longKeyedSeed, kKey)); }},
      {"otpDecode(long)", [&] { results.push_back(Quorvane::otpDecode(longPlainSeed)); }},
      {"computeLoginBearerToken",
       [&] { results.push_back(Quorvane::computeLoginBearerToken(kEmail, clientHash)); }},
  };
  for (const Call& call : calls) {
    dirtyBlocks = 0;
    armed = true;
    call.run();
    armed = false;
    EXPECT_EQ(dirtyBlocks, 0u) << call.name << " freed a block still holding \"" << firstDirty
                               << "\"";
  }
  for (const auto& result : results) EXPECT_TRUE(result.has_value());
}

}  // namespace
