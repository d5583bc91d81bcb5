// The allocation functions of the memory test program, replaced so that a test can watch every
// block the library takes from operator new and gives back: whether it was wiped before it was
// freed, how many are live, and a failure forced at the n-th allocation. The malloc family is
// replaced too, over glibc's own functions, so that the blocks of the libraries beneath
// (ICU's) are watched for wiping as well.
#ifndef QUORVANE_TESTS_MEMORY_TEST_ALLOCATOR_HPP
#define QUORVANE_TESTS_MEMORY_TEST_ALLOCATOR_HPP

#include <cstddef>
#include <functional>
#include <string>

namespace quorvane::test {

// replacedAllocator tells whether this build replaces the allocation functions; sanitizer
// builds own them and the memory tests skip.
[[nodiscard]] bool replacedAllocator() noexcept;

// WipeWatch counts, while it lives, the blocks freed on this thread that still held a non-zero
// byte, from operator new or from malloc (but not the crypto library's), and keeps a printable
// start of the first one.
class WipeWatch {
 public:
  WipeWatch() noexcept;
  ~WipeWatch();
  WipeWatch(const WipeWatch&) = delete;
  WipeWatch& operator=(const WipeWatch&) = delete;

  [[nodiscard]] std::size_t dirtyBlocks() const noexcept;
  [[nodiscard]] std::string firstDirty() const;
  // forEachLiveCryptoBlock calls `look` with each block the crypto library took on this thread
  // while the watch ran and still holds (its cipher contexts among them), up to 64.
  void forEachLiveCryptoBlock(
      const std::function<void(const unsigned char*, std::size_t)>& look) const;
};

// FailingAllocation makes the n-th allocation on this thread from now (counting from 0) throw
// std::bad_alloc, and counts the blocks allocated and released meanwhile.
class FailingAllocation {
 public:
  explicit FailingAllocation(std::size_t n) noexcept;
  ~FailingAllocation();
  FailingAllocation(const FailingAllocation&) = delete;
  FailingAllocation& operator=(const FailingAllocation&) = delete;

  // triggered tells whether the forced failure happened.
  [[nodiscard]] bool triggered() const noexcept;
  // live is the number of blocks allocated and not yet released since construction.
  [[nodiscard]] long live() const noexcept;
  // allocations is the number of allocations made since construction, the failed one left out.
  [[nodiscard]] std::size_t allocations() const noexcept;
};

// AllocatorPause keeps the test's own allocations, while it lives, out of the watch, the
// count and the forced failure.
class AllocatorPause {
 public:
  AllocatorPause() noexcept;
  ~AllocatorPause();
  AllocatorPause(const AllocatorPause&) = delete;
  AllocatorPause& operator=(const AllocatorPause&) = delete;

 private:
  bool was_;
};

}  // namespace quorvane::test

#endif  // QUORVANE_TESTS_MEMORY_TEST_ALLOCATOR_HPP
