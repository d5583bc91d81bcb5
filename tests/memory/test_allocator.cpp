#include "test_allocator.hpp"

#include <dlfcn.h>
#include <malloc.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#include "support/sanitizers.hpp"

#ifndef QUORVANE_TEST_SANITIZER_ALLOCATOR
// glibc's own allocation functions, beneath the malloc family that this program replaces.
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* p);
}
#endif

namespace quorvane::test {
namespace {

constexpr std::size_t kCryptoBlocks = 64;

struct ThreadState {
  bool watching = false;
  std::size_t dirtyBlocks = 0;
  char firstDirty[64] = {};
  bool failing = false;
  std::size_t untilFailure = 0;
  std::size_t allocations = 0;
  bool triggered = false;
  long live = 0;
  bool paused = false;
  const void* cryptoBlock[kCryptoBlocks] = {};
  std::size_t cryptoBlocks = 0;
};
thread_local ThreadState state;

#ifndef QUORVANE_TEST_SANITIZER_ALLOCATOR
// Each block carries its size, and whether it was counted, in a header ahead of the caller's
// bytes.
constexpr std::size_t kHeader = alignof(std::max_align_t);
static_assert(kHeader >= sizeof(std::size_t) + 1);

// tryAllocate returns a block of `size` bytes, or null when the forced failure strikes or the
// heap is exhausted. It throws nothing, so that a failing nothrow allocation allocates no
// exception object.
void* tryAllocate(std::size_t size) noexcept {
  if (state.failing && !state.paused) {
    if (state.untilFailure == 0) {
      state.failing = false;
      state.triggered = true;
      return nullptr;
    }
    --state.untilFailure;
    ++state.allocations;
  }
  auto* block = static_cast<unsigned char*>(__libc_malloc(size + kHeader));
  if (block == nullptr) return nullptr;
  std::memcpy(block, &size, sizeof size);
  block[sizeof size] = state.paused ? 0 : 1;
  if (!state.paused) ++state.live;
  return block + kHeader;
}

void* allocate(std::size_t size) {
  void* p = tryAllocate(size);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

void noteDirty(const unsigned char* bytes, std::size_t size) noexcept {
  for (std::size_t i = 0; i < size; ++i) {
    if (bytes[i] == 0) continue;
    if (state.dirtyBlocks++ == 0) {
      const std::size_t n = size < sizeof state.firstDirty - 1 ? size : sizeof state.firstDirty - 1;
      for (std::size_t j = 0; j < n; ++j) {
        state.firstDirty[j] =
            bytes[j] >= 0x20 && bytes[j] < 0x7F ? static_cast<char>(bytes[j]) : '.';
      }
      state.firstDirty[n] = '\0';
    }
    return;
  }
}

void release(void* p) noexcept {
  if (p == nullptr) return;
  auto* block = static_cast<unsigned char*>(p) - kHeader;
  std::size_t size = 0;
  std::memcpy(&size, block, sizeof size);
  if (state.watching && !state.paused) noteDirty(static_cast<const unsigned char*>(p), size);
  if (block[sizeof size] != 0) --state.live;
  __libc_free(block);
}

// The malloc family: every block is cleared when it is handed out, so that any non-zero byte
// found when it is freed was written while it was in use.
//
// The crypto library's blocks are not looked at: it cleanses its key material itself, and a
// cipher context it frees still holds its reset state (an IV length of -1). They are told by
// the code that asked for them, since the crypto library frees through tail calls that leave
// no trace of it on the stack. Each is noted, while a watch runs, until it is freed; one more
// than a watch has room for is looked at, and fails it.
bool inCrypto(const void* code) noexcept {
  Dl_info info{};
  return dladdr(code, &info) != 0 && info.dli_fname != nullptr &&
         std::strstr(info.dli_fname, "libcrypto") != nullptr;
}

// handedOut clears a block the code at `caller` asked for, and notes it if that is the crypto
// library.
void* handedOut(void* p, const void* caller) noexcept {
  if (p == nullptr) return p;
  std::memset(p, 0, malloc_usable_size(p));
  if (state.watching && !state.paused && inCrypto(caller) && state.cryptoBlocks < kCryptoBlocks) {
    state.cryptoBlock[state.cryptoBlocks++] = p;
  }
  return p;
}

// fromCrypto tells whether p is a noted block of the crypto library, and forgets it.
bool fromCrypto(const void* p) noexcept {
  for (std::size_t i = 0; i < state.cryptoBlocks; ++i) {
    if (state.cryptoBlock[i] != p) continue;
    state.cryptoBlock[i] = state.cryptoBlock[--state.cryptoBlocks];
    return true;
  }
  return false;
}

// releaseMalloced looks at a block of the malloc family as it is freed.
void releaseMalloced(void* p) noexcept {
  if (p == nullptr) return;
  if (state.watching && !state.paused && !fromCrypto(p)) {
    noteDirty(static_cast<const unsigned char*>(p), malloc_usable_size(p));
  }
  __libc_free(p);
}
#endif

}  // namespace

bool replacedAllocator() noexcept {
#ifdef QUORVANE_TEST_SANITIZER_ALLOCATOR
  return false;
#else
  return true;
#endif
}

WipeWatch::WipeWatch() noexcept {
  state.watching = true;
  state.dirtyBlocks = 0;
  state.cryptoBlocks = 0;
  state.firstDirty[0] = '\0';
}
WipeWatch::~WipeWatch() {
  state.watching = false;
}
std::size_t WipeWatch::dirtyBlocks() const noexcept {
  return state.dirtyBlocks;
}
std::string WipeWatch::firstDirty() const {
  return state.firstDirty;
}
void WipeWatch::forEachLiveCryptoBlock(
    const std::function<void(const unsigned char*, std::size_t)>& look) const {
#ifndef QUORVANE_TEST_SANITIZER_ALLOCATOR
  // A copy first: what `look` allocates must not change the list under it.
  const void* blocks[kCryptoBlocks];
  const std::size_t n = state.cryptoBlocks;
  std::memcpy(blocks, state.cryptoBlock, n * sizeof blocks[0]);
  for (std::size_t i = 0; i < n; ++i) {
    look(static_cast<const unsigned char*>(blocks[i]),
         malloc_usable_size(const_cast<void*>(blocks[i])));
  }
#else
  static_cast<void>(look);
#endif
}

FailingAllocation::FailingAllocation(std::size_t n) noexcept {
  state.failing = true;
  state.untilFailure = n;
  state.allocations = 0;
  state.triggered = false;
  state.live = 0;
}
FailingAllocation::~FailingAllocation() {
  state.failing = false;
}
bool FailingAllocation::triggered() const noexcept {
  return state.triggered;
}
long FailingAllocation::live() const noexcept {
  return state.live;
}
std::size_t FailingAllocation::allocations() const noexcept {
  return state.allocations;
}

AllocatorPause::AllocatorPause() noexcept : was_(state.paused) {
  state.paused = true;
}
AllocatorPause::~AllocatorPause() {
  state.paused = was_;
}

}  // namespace quorvane::test

#ifndef QUORVANE_TEST_SANITIZER_ALLOCATOR
void* operator new(std::size_t size) {
  return quorvane::test::allocate(size);
}
void* operator new[](std::size_t size) {
  return quorvane::test::allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t& /*tag*/) noexcept {
  return quorvane::test::tryAllocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t& /*tag*/) noexcept {
  return quorvane::test::tryAllocate(size);
}
void operator delete(void* p) noexcept {
  quorvane::test::release(p);
}
void operator delete[](void* p) noexcept {
  quorvane::test::release(p);
}
void operator delete(void* p, std::size_t /*size*/) noexcept {
  quorvane::test::release(p);
}
void operator delete[](void* p, std::size_t /*size*/) noexcept {
  quorvane::test::release(p);
}
void operator delete(void* p, const std::nothrow_t& /*tag*/) noexcept {
  quorvane::test::release(p);
}
void operator delete[](void* p, const std::nothrow_t& /*tag*/) noexcept {
  quorvane::test::release(p);
}
#endif

#ifndef QUORVANE_TEST_SANITIZER_ALLOCATOR
// The malloc family, as glibc lets a program replace it: malloc, calloc, realloc and free, and
// the aligned forms other libraries call, each over glibc's own allocator, so that every block
// stays one that glibc's free and malloc_usable_size know.
extern "C" {
void* malloc(std::size_t size) {
  return quorvane::test::handedOut(__libc_malloc(size), __builtin_return_address(0));
}
void* calloc(std::size_t count, std::size_t size) {
  return quorvane::test::handedOut(__libc_calloc(count, size), __builtin_return_address(0));
}
void* memalign(std::size_t alignment, std::size_t size) {
  return quorvane::test::handedOut(__libc_memalign(alignment, size), __builtin_return_address(0));
}
void* aligned_alloc(std::size_t alignment, std::size_t size) {
  return quorvane::test::handedOut(__libc_memalign(alignment, size), __builtin_return_address(0));
}
int posix_memalign(void** out, std::size_t alignment, std::size_t size) {
  if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return EINVAL;
  void* p =
      quorvane::test::handedOut(__libc_memalign(alignment, size), __builtin_return_address(0));
  if (p == nullptr) return ENOMEM;
  *out = p;
  return 0;
}
// A block that grows or shrinks moves to a new one, so that the old one is looked at as it is
// freed.
void* realloc(void* p, std::size_t size) {
  void* moved = nullptr;
  if (size != 0 || p == nullptr) {
    moved = quorvane::test::handedOut(__libc_malloc(size), __builtin_return_address(0));
    if (moved == nullptr) return nullptr;
  }
  if (p != nullptr) {
    const std::size_t old = malloc_usable_size(p);
    if (moved != nullptr) std::memcpy(moved, p, old < size ? old : size);
    quorvane::test::releaseMalloced(p);
  }
  return moved;
}
void free(void* p) {
  quorvane::test::releaseMalloced(p);
}
}
#endif
