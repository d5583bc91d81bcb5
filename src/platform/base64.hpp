// Strict Base64 (RFC 4648, standard alphabet, "=" padding, no line breaks).
#ifndef QUORVANE_PLATFORM_BASE64_HPP
#define QUORVANE_PLATFORM_BASE64_HPP

#include <optional>
#include <string>

#include "platform/secret_buffer.hpp"

namespace quorvane::platform {

// base64EncodedSize returns the length of the Base64 text of n bytes: 4 * ceil(n / 3).
[[nodiscard]] constexpr std::size_t base64EncodedSize(std::size_t n) noexcept {
  return (n + 2) / 3 * 4;
}

// base64Encode returns the padded Base64 text of `bytes`, without line breaks.
[[nodiscard]] std::string base64Encode(ByteView bytes);

// appendBase64 appends the same text to a wiping buffer: for texts that are not yet a result
// (a digest text, an envelope on its way into another envelope).
void appendBase64(SecretBytes& out, ByteView bytes);

// base64Decode returns the bytes of a canonical Base64 text: a length that is a multiple of 4,
// only alphabet characters, "=" only as the one or two final characters, and zero bits in the
// unused tail of the last character. Anything else (whitespace included) gives absent, so each
// byte string has exactly one accepted text.
[[nodiscard]] std::optional<SecretBytes> base64Decode(std::string_view text);

}  // namespace quorvane::platform

#endif  // QUORVANE_PLATFORM_BASE64_HPP
