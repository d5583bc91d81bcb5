// Views of bytes, a reader that splits them and a cursor over pieces of them: no secret is owned
// here, so nothing here wipes.
#ifndef QUORVANE_PLATFORM_MEMORY_BYTES_HPP
#define QUORVANE_PLATFORM_MEMORY_BYTES_HPP

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane::platform {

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
  // Any byte vector, whatever its allocator: the wiping buffer among them.
  template <class Allocator>
  ByteView(const std::vector<std::uint8_t, Allocator>& bytes) noexcept  // NOLINT
      : data_(bytes.data()), size_(bytes.size()) {}

  [[nodiscard]] constexpr const std::uint8_t* data() const noexcept { return data_; }
  [[nodiscard]] constexpr std::size_t size() const noexcept { return size_; }
  [[nodiscard]] constexpr bool empty() const noexcept { return size_ == 0; }

  // first returns at most the first n bytes and from the bytes after the first `offset`: both
  // clamp to the view's bounds, for cutting a view into pieces of at most a given size.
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

// ByteReader splits a view from its front. Where a split cannot be made as asked it fails and
// consumes nothing, rather than clamp, so a short input is never read as a shorter field.
class ByteReader {
 public:
  explicit constexpr ByteReader(ByteView bytes) noexcept : rest_(bytes) {}

  // take returns the next n bytes and moves past them; absent when fewer than n remain.
  [[nodiscard]] constexpr std::optional<ByteView> take(std::size_t n) noexcept {
    if (n > rest_.size()) return std::nullopt;
    const ByteView taken = rest_.first(n);
    rest_ = rest_.from(n);
    return taken;
  }

  // until returns the bytes before the next `separator` and moves past the separator; absent
  // when no separator remains.
  [[nodiscard]] std::optional<ByteView> until(char separator) noexcept {
    const std::size_t at = asText(rest_).find(separator);
    if (at == std::string_view::npos) return std::nullopt;
    const ByteView taken = rest_.first(at);
    rest_ = rest_.from(at + 1);
    return taken;
  }

  // rest returns the bytes not yet taken (possibly none) and leaves the reader empty.
  [[nodiscard]] constexpr ByteView rest() noexcept {
    const ByteView all = rest_;
    rest_ = rest_.from(rest_.size());
    return all;
  }

 private:
  ByteView rest_;
};

// PieceCursor walks the concatenation of views without joining them.
class PieceCursor {
 public:
  constexpr PieceCursor(const ByteView* begin, const ByteView* end) noexcept
      : piece_(begin), end_(end) {}

  // done tells whether every piece has been passed.
  [[nodiscard]] constexpr bool done() const noexcept { return piece_ == end_; }

  // next returns at most n bytes, all from the current piece, and moves past them (and past the
  // piece once it is used up, an empty one at once). The cursor must not be done.
  [[nodiscard]] constexpr ByteView next(std::size_t n) noexcept {
    const ByteView part = piece_->from(offset_).first(n);
    offset_ += part.size();
    if (offset_ == piece_->size()) {
      ++piece_;
      offset_ = 0;
    }
    return part;
  }

 private:
  const ByteView* piece_;
  const ByteView* end_;
  std::size_t offset_ = 0;
};

}  // namespace quorvane::platform

#endif  // QUORVANE_PLATFORM_MEMORY_BYTES_HPP
