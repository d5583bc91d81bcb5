// Storage for secrets: every type here wipes what it held when it releases it, so wiping is a
// property of the type and not a call each return path has to remember.
#ifndef QUORVANE_PLATFORM_MEMORY_SECRET_HPP
#define QUORVANE_PLATFORM_MEMORY_SECRET_HPP

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

#include "platform/memory/bytes.hpp"

namespace quorvane::platform {

// wipeBytes overwrites n bytes at p with zeros in a way the compiler may not remove, as
// BoringSSL's OPENSSL_cleanse does: memset, then an empty asm that is handed the pointer and may
// read any memory, so that the stores before it cannot be dropped as dead, even just before the
// storage goes. Never fails.
inline void wipeBytes(void* p, std::size_t n) noexcept {
  if (n == 0) return;
  std::memset(p, 0, n);
  __asm__ __volatile__("" : : "r"(p) : "memory");
}

// Unwritten stands for an element that a buffer's owner writes before anything reads it: a
// WipingAllocator constructs it without a value (see unwrittenSecretBytes).
// It converts to a value-initialised element only for a library that checks the conversion.
struct Unwritten {
  template <class U>
  constexpr operator U() const noexcept {  // NOLINT(google-explicit-constructor)
    return U();
  }
};

// WipingAllocator hands out ordinary heap storage and wipes it before giving it back.
template <class T>
struct WipingAllocator {
  using value_type = T;

  WipingAllocator() noexcept = default;
  template <class U>
  WipingAllocator(const WipingAllocator<U>& /*other*/) noexcept {}

  [[nodiscard]] T* allocate(std::size_t n) { return std::allocator<T>{}.allocate(n); }
  void deallocate(T* p, std::size_t n) noexcept {
    wipeBytes(p, n * sizeof(T));
    std::allocator<T>{}.deallocate(p, n);
  }
  // Every other construction is the standard one (value-initialised, so zero for bytes).
  template <class U>
  void construct(U* p, Unwritten /*unused*/) noexcept {
    ::new (static_cast<void*>(p)) U;
  }

  template <class U>
  friend bool operator==(const WipingAllocator&, const WipingAllocator<U>&) noexcept {
    return true;
  }
  template <class U>
  friend bool operator!=(const WipingAllocator&, const WipingAllocator<U>&) noexcept {
    return false;
  }
};

// SecretBytes owns bytes that may be secret: pads, keys, plaintexts, passwords in transit.
// Growth and destruction both wipe the storage they release.
using SecretBytes = std::vector<std::uint8_t, WipingAllocator<std::uint8_t>>;

// unwrittenSecretBytes returns n secret bytes whose values are unspecified, for a caller that
// writes every one of them before anything reads them, so that a long result is not zero-filled
// first only to be overwritten. It is wiped when released, as every SecretBytes is.
[[nodiscard]] inline SecretBytes unwrittenSecretBytes(std::size_t n) {
  // A forward iterator over n Unwritten elements, so that the vector is allocated once at its size.
  struct Elements {
    using iterator_category = std::forward_iterator_tag;
    using value_type = Unwritten;
    using difference_type = std::ptrdiff_t;
    using pointer = const Unwritten*;
    using reference = Unwritten;
    std::size_t at;
    reference operator*() const noexcept { return {}; }
    Elements& operator++() noexcept {
      ++at;
      return *this;
    }
    Elements operator++(int) noexcept { return Elements{at++}; }
    bool operator==(const Elements& other) const noexcept { return at == other.at; }
    bool operator!=(const Elements& other) const noexcept { return at != other.at; }
  };
  return SecretBytes(Elements{0}, Elements{n});
}

// SecretUnits is the UTF-16 counterpart, for texts handed to the Unicode services.
using SecretUnits = std::vector<char16_t, WipingAllocator<char16_t>>;

// append copies bytes to the end of a secret buffer.
inline void append(SecretBytes& out, ByteView bytes) {
  out.insert(out.end(), bytes.data(), bytes.data() + bytes.size());
}

// SecretArray is a fixed-size secret on the stack or in an object (a digest, an IV, a key, a
// carried partial group), wiped whole when it goes. It is not copied, so no copy is left behind.
template <std::size_t N, class T = std::uint8_t>
class SecretArray {
 public:
  SecretArray() noexcept = default;
  ~SecretArray() { wipe(); }
  SecretArray(const SecretArray&) = delete;
  SecretArray& operator=(const SecretArray&) = delete;

  [[nodiscard]] T* data() noexcept { return values_; }
  [[nodiscard]] const T* data() const noexcept { return values_; }
  [[nodiscard]] static constexpr std::size_t size() noexcept { return N; }
  [[nodiscard]] T& operator[](std::size_t i) noexcept { return values_[i]; }
  [[nodiscard]] const T& operator[](std::size_t i) const noexcept { return values_[i]; }
  // view returns the whole array as bytes.
  [[nodiscard]] ByteView view() const noexcept {
    return ByteView(reinterpret_cast<const std::uint8_t*>(values_), sizeof values_);
  }
  // wipe zeroes the array now, for a secret whose use ends before its scope does.
  void wipe() noexcept { wipeBytes(values_, sizeof values_); }

 private:
  T values_[N];
};

// StackSecret is a scratch buffer on the stack that wipes, when it goes, as much of it as was
// used, so a short text does not pay for wiping a buffer sized for long ones.
template <std::size_t N>
class StackSecret {
 public:
  StackSecret() noexcept = default;
  ~StackSecret() { wipeBytes(bytes_, used_); }
  StackSecret(const StackSecret&) = delete;
  StackSecret& operator=(const StackSecret&) = delete;

  // use returns the buffer, of which the first n <= N bytes are to be written.
  std::uint8_t* use(std::size_t n) noexcept {
    used_ = used_ > n ? used_ : (n < N ? n : N);
    return bytes_;
  }

 private:
  std::uint8_t bytes_[N];
  std::size_t used_ = 0;
};

}  // namespace quorvane::platform

#endif  // QUORVANE_PLATFORM_MEMORY_SECRET_HPP
