// Strict UTF-8 (RFC 3629): no overlong forms, no encoded surrogates, nothing above U+10FFFF,
// no truncated sequences.
#ifndef QUORVANE_PLATFORM_UTF8_HPP
#define QUORVANE_PLATFORM_UTF8_HPP

#include "platform/bytes.hpp"

namespace quorvane::platform {

// isValidUtf8 tells whether `bytes` are well-formed UTF-8. NUL is an ordinary character.
[[nodiscard]] bool isValidUtf8(ByteView bytes) noexcept;

// isAscii tells whether every byte is below 0x80.
[[nodiscard]] bool isAscii(ByteView bytes) noexcept;

}  // namespace quorvane::platform

#endif  // QUORVANE_PLATFORM_UTF8_HPP
