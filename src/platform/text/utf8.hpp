// Strict UTF-8 (RFC 3629): no overlong forms, no encoded surrogates, nothing above U+10FFFF,
// no truncated sequences.
#ifndef QUORVANE_PLATFORM_TEXT_UTF8_HPP
#define QUORVANE_PLATFORM_TEXT_UTF8_HPP

#include <optional>

#include "platform/memory/bytes.hpp"

namespace quorvane::platform {

// isValidUtf8 tells whether `bytes` are well-formed UTF-8. NUL is an ordinary character.
[[nodiscard]] bool isValidUtf8(ByteView bytes) noexcept;

// validUtf8Prefix checks `bytes` as the start of a longer text, for a caller that checks a text
// piece by piece where it lies whole in one buffer. It returns how many of the first bytes are
// well-formed characters: all of them, but for the bytes from a non-ASCII one among the last
// three on (a character there may go on past the end; they are checked again with what follows
// them, by a later call or by isValidUtf8 at the end of the text), or absent when an ill-formed
// sequence stands before that.
[[nodiscard]] std::optional<std::size_t> validUtf8Prefix(ByteView bytes) noexcept;

// isAscii tells whether every byte is below 0x80.
[[nodiscard]] bool isAscii(ByteView bytes) noexcept;

}  // namespace quorvane::platform

#endif  // QUORVANE_PLATFORM_TEXT_UTF8_HPP
