// Nothing the library frees still holds data: every heap block it releases during a call has
// been wiped, because every buffer it uses for secrets (texts in transit, key bytes, pads,
// plaintexts, cipher output, the C interface's result buffers and the C++ results it copies
// them from) is a wiping one. The replaced allocation functions inspect each block as it is
// freed while a call runs.
//
// Only blocks from operator new are seen; OpenSSL and ICU allocate with malloc and wipe their
// own key material. Short std::string values live inside the object and never reach the heap,
// so the inputs are long enough that every in-transit text would.
#include <gtest/gtest.h>

#include "calls.hpp"
#include "test_allocator.hpp"

namespace quorvane::test {
namespace {

TEST(HeapResidue, EveryBlockFreedDuringACallIsWiped) {
  if (!replacedAllocator()) GTEST_SKIP() << "the sanitizer owns the allocation functions";
  for (const Call& call : everyCall()) {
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
    EXPECT_TRUE(result) << call.name;
    EXPECT_EQ(dirty, 0u) << call.name << " freed a block still holding \"" << first << "\"";
  }
}

}  // namespace
}  // namespace quorvane::test
