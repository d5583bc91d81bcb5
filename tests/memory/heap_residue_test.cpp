// Nothing the library frees still holds data: every heap block it releases during a call has
// been wiped, because every buffer it uses for secrets (texts in transit, key bytes, pads,
// plaintexts, cipher output, the results that both interfaces write in place and do not hand
// over) is a wiping one. The replaced allocation functions inspect each block as it is
// freed while a call runs: the blocks of operator new and those of malloc, which ICU uses, so
// that no buffer ICU makes of a text for itself goes unseen. The crypto library's blocks are
// left out; it cleanses its own key material.
//
// Short std::string values live inside the object and never reach the heap, so the inputs are
// long enough that every in-transit text would.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "calls.hpp"
#include "quorvane/quorvane.hpp"
#include "support/keystream_key.hpp"
#include "test_allocator.hpp"

namespace quorvane::test {
namespace {

// expectWiped runs each call under a watch and expects its result present or absent.
void expectWiped(const std::vector<Call>& calls, bool present) {
  for (const Call& call : calls) {
    // The result belongs to the caller and is freed after the check.
    Result result;
    std::size_t dirty = 0;
    std::string first;
    {
      const WipeWatch watch;
      result = call.run();
      dirty = watch.dirtyBlocks();
      first = dirty > 0 ? watch.firstDirty() : std::string();
    }
    EXPECT_EQ(result.has_value(), present) << call.name << ": " << result.value_or("absent");
    EXPECT_EQ(dirty, 0u) << call.name << " freed a block still holding \"" << first << "\"";
  }
}

TEST(HeapResidue, EveryBlockFreedDuringACallIsWiped) {
  if (!replacedAllocator()) GTEST_SKIP() << "the sanitizer owns the allocation functions";
  expectWiped(everyCall(), true);
}

// A result refused after it was written in place, in part or whole, is wiped with its storage.
TEST(HeapResidue, EveryBlockFreedDuringACallRefusedAfterWritingItsResultIsWiped) {
  if (!replacedAllocator()) GTEST_SKIP() << "the sanitizer owns the allocation functions";
  expectWiped(everyRefusedCall(), false);
}

// A result the C interface cannot hand over, or a text refused once most of it was opened, is
// wiped all the same.
TEST(HeapResidue, EveryBlockFreedDuringACallThatCannotDeliverIsWiped) {
  if (!replacedAllocator()) GTEST_SKIP() << "the sanitizer owns the allocation functions";
  expectWiped(everyUndeliveredCall(), false);
}

// decoded is the bytes of a Base64 text (with the zero bytes its "=" stand for).
std::vector<std::uint8_t> decoded(const std::string& text) {
  std::vector<std::uint8_t> bytes(text.size() / 4 * 3 + 3);
  const int n = EVP_DecodeBlock(bytes.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                static_cast<int>(text.size()));
  bytes.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
  return bytes;
}

// The cipher contexts a thread keeps from call to call hold no key of a call once it returns:
// not a long pad's keystream key (from which the pad, the text's mask, follows), not the
// caller's AES key. Each row is a thread's first call, so that its contexts are made, and
// watched, then; its key is looked for in every block the crypto library still holds.
TEST(HeapResidue, NoCipherContextKeptForTheThreadHoldsTheCallsKey) {
  if (!replacedAllocator()) GTEST_SKIP() << "the sanitizer owns the allocation functions";
  const std::string keyText = Quorvane::generateRandomAESKeyString().value_or("");
  const std::vector<std::uint8_t> key = decoded(keyText);
  ASSERT_GE(key.size(), 32u);
  const std::string keyed = Quorvane::encodeSeed("e", std::string(600, 'p'), keyText).value_or("");
  // callerKeyIn tells whether a block holds the first half of the caller's key, which both the
  // encryption and the decryption key schedules hold whole.
  const auto callerKeyIn = [&](const unsigned char* block, std::size_t n) {
    return std::search(block, block + n, key.begin(), key.begin() + 16) != block + n;
  };
  const struct {
    const char* name;
    std::function<Result()> call;
    bool keystream;  // the key is the pad's own, else the caller's
  } rows[] = {
      {"otpEncode of 1 KiB", [] { return Quorvane::otpEncode(std::string(1024, 't')); }, true},
      {"keyed encodeSeed",
       [&] { return Quorvane::encodeSeed("e", std::string(600, 'p'), keyText); }, false},
      {"keyed decodeSeed",
       [&]() -> Result {
         if (!Quorvane::decodeSeed(keyed, keyText)) return std::nullopt;
         return "true";
       },
       false},
  };
  for (const auto& row : rows) {
    bool ran = false;
    bool found = false;
    std::thread([&] {
      const WipeWatch watch;
      const Result result = row.call();
      const AllocatorPause pause;
      ran = result.has_value();
      if (!ran) return;
      const std::vector<std::uint8_t> envelope = decoded(*result);
      KeystreamKeyFinder finder(envelope.data());
      watch.forEachLiveCryptoBlock([&](const unsigned char* block, std::size_t n) {
        found = found || (row.keystream ? finder.foundIn(block, n) : callerKeyIn(block, n));
      });
    }).join();
    EXPECT_TRUE(ran) << row.name;
    EXPECT_FALSE(found) << row.name << ": a block of the crypto library still holds the key";
  }
}

}  // namespace
}  // namespace quorvane::test
