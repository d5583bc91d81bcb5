// The wipe of buffers longer than a few words. glibc's memset stores vectors up to 2 KiB and
// switches to `rep stosb` above, which is fast on long buffers but slow to start on some CPUs (an
// AMD EPYC wipes 2 KiB in 14 ns, and 2.1 KiB in 23 to 31 ns that way, against 11 ns with aligned
// AVX2 stores): the buffers the short calls decode on the stack, 2 to 12 KiB, fall there. On a
// CPU with AVX2 those are wiped here with such stores; everything else goes to memset.
#include <atomic>
#include <cstdint>
#include <cstring>

#include "platform/memory/secret.hpp"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define QUORVANE_WIPE_AVX2 1
#endif

namespace quorvane::platform {
namespace {

// Sizes wiped with the wide stores: above what memset does well with its own vector stores, and
// up to 64 KiB, past which its `rep stosb` catches up (measured on the AMD EPYC: memset took 1.1
// times their time at 64 KiB and 0.85 times at 1 MiB).
constexpr std::size_t kWideFrom = 2048 + 1;
constexpr std::size_t kWideTo = 64 * 1024;

#ifdef QUORVANE_WIPE_AVX2

constexpr std::size_t kVector = 32;
constexpr std::size_t kUnroll = 4;

// wipeAvx2 zeroes n >= kVector bytes at p: the first 32 bytes unaligned, then aligned vectors
// from the next 32-byte boundary (four at a time) up to the last 32 bytes, which are written
// unaligned. The empty asm in the loops keeps the compiler from turning them back into memset.
__attribute__((target("avx2"))) void wipeAvx2(unsigned char* p, std::size_t n) noexcept {
  const __m256i zero = _mm256_setzero_si256();
  unsigned char* const end = p + n;
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), zero);
  const auto next = (reinterpret_cast<std::uintptr_t>(p) + kVector) & ~std::uintptr_t{kVector - 1};
  unsigned char* at = p + (next - reinterpret_cast<std::uintptr_t>(p));
  for (; end - at >= static_cast<std::ptrdiff_t>(kUnroll * kVector); at += kUnroll * kVector) {
    _mm256_store_si256(reinterpret_cast<__m256i*>(at), zero);
    _mm256_store_si256(reinterpret_cast<__m256i*>(at + kVector), zero);
    _mm256_store_si256(reinterpret_cast<__m256i*>(at + 2 * kVector), zero);
    _mm256_store_si256(reinterpret_cast<__m256i*>(at + 3 * kVector), zero);
    __asm__ __volatile__("" : : "r"(at) : "memory");
  }
  for (; end - at >= static_cast<std::ptrdiff_t>(kVector); at += kVector) {
    _mm256_store_si256(reinterpret_cast<__m256i*>(at), zero);
    __asm__ __volatile__("" : : "r"(at) : "memory");
  }
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(end - kVector), zero);
}

// Whether the CPU runs AVX2: -1 until the first wide wipe asks. Every thread that finds it unset
// sets it to the same value, so the race is harmless and needs no lock.
std::atomic<int> hasAvx2{-1};

bool cpuHasAvx2() noexcept {
  int known = hasAvx2.load(std::memory_order_relaxed);
  if (known < 0) {
    // As in the Base64 dispatch: init makes the check safe before the run-time library's own
    // start-up has run it.
    __builtin_cpu_init();
    known = __builtin_cpu_supports("avx2") != 0 ? 1 : 0;
    hasAvx2.store(known, std::memory_order_relaxed);
  }
  return known == 1;
}

#endif

}  // namespace

void wipeLong(void* p, std::size_t n) noexcept {
#ifdef QUORVANE_WIPE_AVX2
  if (n >= kWideFrom && n <= kWideTo && cpuHasAvx2()) {
    wipeAvx2(static_cast<unsigned char*>(p), n);
    return;
  }
#else
  static_cast<void>(kWideFrom);
  static_cast<void>(kWideTo);
#endif
  std::memset(p, 0, n);
}

}  // namespace quorvane::platform
