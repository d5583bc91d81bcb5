// Unicode services (ICU): the default lowercase mapping and canonical equivalence. Every
// intermediate buffer is a wiping one, since the texts passed here are e-mails and key texts.
#ifndef QUORVANE_PLATFORM_UNICODE_HPP
#define QUORVANE_PLATFORM_UNICODE_HPP

#include "platform/memory/secret.hpp"

namespace quorvane::platform {

// asciiLowercase maps "A" to "Z" to "a" to "z" and leaves every other byte alone: for ASCII
// text, the whole of the Unicode default lowercase mapping, with no context to consider.
[[nodiscard]] constexpr std::uint8_t asciiLowercase(std::uint8_t c) noexcept {
  return c >= 'A' && c <= 'Z' ? static_cast<std::uint8_t>(c + ('a' - 'A')) : c;
}

// lowercase appends to `out` the Unicode default full lowercase mapping of the valid UTF-8 text
// `text` (root locale, so no locale's tailoring; U+0130 becomes "i" and U+0307). It converts
// every text through ICU: an ASCII text is cheaper through asciiLowercase. Returns false when
// ICU cannot convert it (out of memory, or a text of 2^31 or more code units).
[[nodiscard]] bool lowercase(ByteView text, SecretBytes& out);

// canonicallyEqual tells whether two valid UTF-8 texts are canonically equivalent (equal after
// NFD). The final comparison takes time independent of where the texts differ. ICU normalises a
// text that is not ASCII into a wiping buffer four times its length in UTF-16, and makes none
// of its own; false when ICU cannot (out of memory, or a text of 2^29 or more code units).
[[nodiscard]] bool canonicallyEqual(ByteView a, ByteView b);

}  // namespace quorvane::platform

#endif  // QUORVANE_PLATFORM_UNICODE_HPP
