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

#include "calls.hpp"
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

}  // namespace
}  // namespace quorvane::test
