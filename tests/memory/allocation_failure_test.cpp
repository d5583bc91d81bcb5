// Out of memory at any point of any call: the call gives absent (or false), lets no exception
// out and leaks nothing. Each call is run once for every allocation it makes, with that
// allocation failing.
#include <gtest/gtest.h>

#include "calls.hpp"
#include "test_allocator.hpp"

namespace quorvane::test {
namespace {

TEST(AllocationFailure, AtEveryAllocationOfEveryCallGivesAbsentAndLeaksNothing) {
  if (!replacedAllocator()) GTEST_SKIP() << "the sanitizer owns the allocation functions";
  for (const Call& call : everyCall()) {
    std::size_t n = 0;
    for (;; ++n) {
      bool triggered = false;
      bool present = false;
      long live = 0;
      {
        const FailingAllocation failure(n);
        present = call.run().has_value();
        triggered = failure.triggered();
        live = failure.live();
      }
      if (!triggered) {
        EXPECT_TRUE(present) << call.name << " without a failure";
        break;
      }
      EXPECT_FALSE(present) << call.name << " with allocation " << n << " failing";
      EXPECT_EQ(live, 0) << call.name << " leaked with allocation " << n << " failing";
    }
    // The short keyed check has no result to allocate and works on the stack alone; every
    // other call allocates at least its result.
    const bool stackOnly =
        call.name == "decodeSeed(otpKey, hashKey)" || call.name == "quorvane_decode_seed_with_key";
    EXPECT_TRUE(n > 0 || stackOnly) << call.name << " allocated nothing";
  }
}

}  // namespace
}  // namespace quorvane::test
