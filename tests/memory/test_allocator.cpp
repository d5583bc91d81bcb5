#include "test_allocator.hpp"

#include <cstdlib>
#include <cstring>
#include <new>

#include "support/sanitizers.hpp"

namespace quorvane::test {
namespace {

struct ThreadState {
  bool watching = false;
  std::size_t dirtyBlocks = 0;
  char firstDirty[64] = {};
  bool failing = false;
  std::size_t untilFailure = 0;
  bool triggered = false;
  long live = 0;
  bool paused = false;
};
thread_local ThreadState state;

#ifndef QUORVANE_TEST_SANITIZER_ALLOCATOR
// Each block carries its size, and whether it was counted, in a header ahead of the caller's
// bytes.
constexpr std::size_t kHeader = alignof(std::max_align_t);
static_assert(kHeader >= sizeof(std::size_t) + 1);

void* allocate(std::size_t size) {
  if (state.failing && !state.paused) {
    if (state.untilFailure == 0) {
      state.failing = false;
      state.triggered = true;
      throw std::bad_alloc();
    }
    --state.untilFailure;
  }
  auto* block = static_cast<unsigned char*>(std::malloc(size + kHeader));
  if (block == nullptr) throw std::bad_alloc();
  std::memcpy(block, &size, sizeof size);
  block[sizeof size] = state.paused ? 0 : 1;
  if (!state.paused) ++state.live;
  return block + kHeader;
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
  std::free(block);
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

FailingAllocation::FailingAllocation(std::size_t n) noexcept {
  state.failing = true;
  state.untilFailure = n;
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
  try {
    return quorvane::test::allocate(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t& /*tag*/) noexcept {
  try {
    return quorvane::test::allocate(size);
  } catch (...) {
    return nullptr;
  }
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
