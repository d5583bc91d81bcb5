// Byte buffers for secrets: every release of their storage wipes it first, so wiping is a
// property of the type and not a call each return path has to remember.
#ifndef QUORVANE_PLATFORM_SECRET_BUFFER_HPP
#define QUORVANE_PLATFORM_SECRET_BUFFER_HPP

#include <openssl/crypto.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane::platform {

// WipingAllocator hands out ordinary heap storage and cleanses it before giving it back.
template <class T>
struct WipingAllocator {
  using value_type = T;

  WipingAllocator() noexcept = default;
  template <class U>
  WipingAllocator(const WipingAllocator<U>& /*other*/) noexcept {}

  [[nodiscard]] T* allocate(std::size_t n) { return std::allocator<T>{}.allocate(n); }
  void deallocate(T* p, std::size_t n) noexcept {
    OPENSSL_cleanse(p, n * sizeof(T));
    std::allocator<T>{}.deallocate(p, n);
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

// SecretUnits is the UTF-16 counterpart, for texts handed to the Unicode services.
using SecretUnits = std::vector<char16_t, WipingAllocator<char16_t>>;

// ScopedWipe cleanses a fixed-size secret (a digest on the stack, say) when it leaves scope.
template <class T>
class ScopedWipe {
 public:
  explicit ScopedWipe(T& value) noexcept : value_(value) {}
  ~ScopedWipe() { OPENSSL_cleanse(&value_, sizeof value_); }
  ScopedWipe(const ScopedWipe&) = delete;
  ScopedWipe& operator=(const ScopedWipe&) = delete;

 private:
  T& value_;
};

// StackSecret is a buffer on the stack that wipes, when it goes, as much of it as was used, so
// a short text does not pay for wiping the whole buffer.
template <std::size_t N>
class StackSecret {
 public:
  StackSecret() noexcept = default;
  ~StackSecret() { OPENSSL_cleanse(bytes_, used_); }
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

// ByteView is a non-owning view of bytes.
class ByteView {
 public:
  constexpr ByteView() noexcept = default;
  constexpr ByteView(const std::uint8_t* data, std::size_t size) noexcept
      : data_(data), size_(size) {}
  ByteView(std::string_view text) noexcept  // NOLINT(google-explicit-constructor)
      : data_(reinterpret_cast<const std::uint8_t*>(text.data())), size_(text.size()) {}
  ByteView(const std::string& text) noexcept  // NOLINT(google-explicit-constructor)
      : ByteView(std::string_view(text)) {}
  ByteView(const SecretBytes& bytes) noexcept  // NOLINT(google-explicit-constructor)
      : data_(bytes.data()), size_(bytes.size()) {}

  [[nodiscard]] constexpr const std::uint8_t* data() const noexcept { return data_; }
  [[nodiscard]] constexpr std::size_t size() const noexcept { return size_; }
  [[nodiscard]] constexpr bool empty() const noexcept { return size_ == 0; }

  // first and from clamp to the view's bounds, so no split can read outside it.
  [[nodiscard]] constexpr ByteView first(std::size_t n) const noexcept {
    return {data_, n < size_ ? n : size_};
  }
  [[nodiscard]] constexpr ByteView from(std::size_t offset) const noexcept {
    return offset < size_ ? ByteView{data_ + offset, size_ - offset} : ByteView{data_ + size_, 0};
  }

 private:
  const std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
};

// asText views bytes as the characters they hold.
[[nodiscard]] inline std::string_view asText(ByteView bytes) noexcept {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// append copies bytes to the end of a secret buffer.
inline void append(SecretBytes& out, ByteView bytes) {
  out.insert(out.end(), bytes.data(), bytes.data() + bytes.size());
}

// constantTimeEqual tells whether two byte strings are equal. Only their lengths leak through
// timing, never the position of the first difference.
[[nodiscard]] inline bool constantTimeEqual(ByteView a, ByteView b) noexcept {
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace quorvane::platform

#endif  // QUORVANE_PLATFORM_SECRET_BUFFER_HPP
