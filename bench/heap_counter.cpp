#include "heap_counter.hpp"

#include <malloc.h>

#include <atomic>
#include <cerrno>
#include <cstdint>

// The program defines the C allocator's functions itself, so that every block of the process
// passes through here: the executable's definitions take precedence over the C library's for
// every shared library too (libstdc++'s operator new, libcrypto's CRYPTO_malloc). Each one hands
// the work to glibc's own allocator under its exported __libc_ names, and counts the usable size
// of each block while a HeapPeak lives. glibc documents which functions a replacement must
// provide; the aligned ones are replaced as well, so that no block is made behind the counter's
// back and then freed through it.
#ifndef __GLIBC__
#error "the heap counter replaces glibc's allocator"
#endif

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* p, std::size_t size);
void __libc_free(void* p);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void* __libc_valloc(std::size_t size);
void* __libc_pvalloc(std::size_t size);
}

namespace {

std::atomic<bool> counting{false};
std::atomic<long long> held{0};
std::atomic<long long> peak{0};

void* counted(void* p) noexcept {
  if (p != nullptr && counting.load(std::memory_order_relaxed)) {
    const auto size = static_cast<long long>(malloc_usable_size(p));
    const auto now = held.fetch_add(size) + size;
    long long seen = peak.load(std::memory_order_relaxed);
    while (now > seen && !peak.compare_exchange_weak(seen, now)) {
    }
  }
  return p;
}

void uncounted(void* p) noexcept {
  if (p != nullptr && counting.load(std::memory_order_relaxed)) {
    held.fetch_sub(static_cast<long long>(malloc_usable_size(p)));
  }
}

bool powerOfTwo(std::size_t n) noexcept {
  return n != 0 && (n & (n - 1)) == 0;
}

}  // namespace

extern "C" {

void* malloc(std::size_t size) {
  return counted(__libc_malloc(size));
}

void* calloc(std::size_t count, std::size_t size) {
  return counted(__libc_calloc(count, size));
}

void* realloc(void* p, std::size_t size) {
  // The old block is taken off first: realloc may release it, and a failed realloc leaves it
  // in place, so it goes back on then.
  uncounted(p);
  void* const moved = __libc_realloc(p, size);
  if (moved == nullptr && p != nullptr && size != 0) return counted(p);
  return counted(moved);
}

void* reallocarray(void* p, std::size_t count, std::size_t size) {
  std::size_t total = 0;
  if (__builtin_mul_overflow(count, size, &total)) {
    errno = ENOMEM;
    return nullptr;
  }
  return realloc(p, total);
}

void free(void* p) {
  uncounted(p);
  __libc_free(p);
}

void* memalign(std::size_t alignment, std::size_t size) {
  return counted(__libc_memalign(alignment, size));
}

void* aligned_alloc(std::size_t alignment, std::size_t size) {
  return counted(__libc_memalign(alignment, size));
}

int posix_memalign(void** out, std::size_t alignment, std::size_t size) {
  if (!powerOfTwo(alignment) || alignment % sizeof(void*) != 0) return EINVAL;
  void* const p = __libc_memalign(alignment, size);
  if (p == nullptr) return ENOMEM;
  *out = counted(p);
  return 0;
}

void* valloc(std::size_t size) {
  return counted(__libc_valloc(size));
}

void* pvalloc(std::size_t size) {
  return counted(__libc_pvalloc(size));
}

}  // extern "C"

namespace quorvane::bench {

// A block allocated before counting began and freed during it would lower `held` below the
// start; the benchmarks free no such block inside a measured call.
HeapPeak::HeapPeak() noexcept {
  held.store(0);
  peak.store(0);
  counting.store(true);
}

HeapPeak::~HeapPeak() {
  counting.store(false);
}

std::size_t HeapPeak::peakBytes() const noexcept {
  const long long p = peak.load();
  return p > 0 ? static_cast<std::size_t>(p) : 0;
}

}  // namespace quorvane::bench
