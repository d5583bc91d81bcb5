// Strict UTF-8 (RFC 3629): no overlong forms, no encoded surrogates, nothing above U+10FFFF,
// no truncated sequences.
#ifndef QUORVANE_PLATFORM_TEXT_UTF8_HPP
#define QUORVANE_PLATFORM_TEXT_UTF8_HPP

#include <cstddef>

#include "platform/memory/bytes.hpp"
#include "platform/memory/secret.hpp"

namespace quorvane::platform {

// isValidUtf8 tells whether `bytes` are well-formed UTF-8. NUL is an ordinary character.
[[nodiscard]] bool isValidUtf8(ByteView bytes) noexcept;

// Utf8Stream checks a text given in pieces, in buffers of their own or cut from one, as
// isValidUtf8 checks it whole. The bytes from a non-ASCII one among a piece's last three on (a
// character there may go on into the next piece) wait, at most three, in the stream, which wipes
// them when it goes, and are checked with what follows them.
class Utf8Stream {
 public:
  Utf8Stream() noexcept = default;
  Utf8Stream(const Utf8Stream&) = delete;
  Utf8Stream& operator=(const Utf8Stream&) = delete;

  // feed checks the next piece; false as soon as the text cannot be valid UTF-8.
  [[nodiscard]] bool feed(ByteView piece) noexcept;
  // finish tells whether the text fed so far ends where a character does and is valid UTF-8.
  [[nodiscard]] bool finish() const noexcept;

 private:
  // The bytes waiting, and room for the next piece's first three after them.
  SecretArray<6> carry_;
  std::size_t carried_ = 0;
};

// isAscii tells whether every byte is below 0x80.
[[nodiscard]] bool isAscii(ByteView bytes) noexcept;

}  // namespace quorvane::platform

#endif  // QUORVANE_PLATFORM_TEXT_UTF8_HPP
