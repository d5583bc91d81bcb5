// A counting replacement of the C allocator (malloc, calloc, realloc, free and the aligned
// forms), so that a benchmark can report the peak heap that one call of an operation holds:
// the library's own blocks, which operator new takes from malloc, and the crypto library's,
// which it takes from malloc directly.
#ifndef QUORVANE_BENCH_HEAP_COUNTER_HPP
#define QUORVANE_BENCH_HEAP_COUNTER_HPP

#include <cstddef>

namespace quorvane::bench {

// HeapPeak measures, while it lives, the highest number of bytes held above what was held when
// it was made. Counting is on only while a HeapPeak exists, so timed loops pay nothing but one
// relaxed load per allocation. Not meant to overlap with another HeapPeak.
class HeapPeak {
 public:
  HeapPeak() noexcept;
  ~HeapPeak();
  HeapPeak(const HeapPeak&) = delete;
  HeapPeak& operator=(const HeapPeak&) = delete;

  [[nodiscard]] std::size_t peakBytes() const noexcept;
};

}  // namespace quorvane::bench

#endif  // QUORVANE_BENCH_HEAP_COUNTER_HPP
