// The library's internal codecs that the command shares, from the internal library target, so
// that the command never re-derives a wire format: this file is the one place it reaches
// below the public header.
#ifndef QUORVANE_TOOLS_LIBRARY_HPP
#define QUORVANE_TOOLS_LIBRARY_HPP

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "codecs/aes_envelope.hpp"
#include "codecs/envelope_sizes.hpp"
#include "codecs/otp_envelope.hpp"
#include "credentials/key_material.hpp"
#include "platform/cipher.hpp"
#include "platform/text/base64.hpp"

namespace quorvane::tool {

// kKeyTextBytes is the number of bytes a key text stands for.
inline constexpr std::size_t kKeyTextBytes = platform::kAesKeyBytes;
// kKeyTextLength is the length of a key text: the Base64 text of kKeyTextBytes bytes.
inline constexpr std::size_t kKeyTextLength = *platform::base64EncodedSize(kKeyTextBytes);
// kAesBlockBytes is the AES block size, which is also the size of the IV that leads an AES
// envelope.
inline constexpr std::size_t kAesBlockBytes = platform::kAesBlockBytes;
// kLeastKeyedSeedAesBytes is the size of the shortest AES envelope a keyed seed holds: that of
// the shortest seed text, "_" ":" and a key text.
inline constexpr std::size_t kLeastKeyedSeedAesBytes =
    *codecs::aesEnvelopeBytes(2 + kKeyTextLength);
// kHexDigestLength is the length of a salt text and of a client hash: two hex digits a byte.
inline constexpr std::size_t kHexDigestLength = 2 * credentials::kSaltBytes;

// base64Size returns the number of bytes a strict Base64 text stands for; absent when the text
// is not strict Base64.
[[nodiscard]] std::optional<std::size_t> base64Size(std::string_view text);

// isKeyText tells whether a text is a key text: strict Base64 of exactly kKeyTextBytes bytes.
[[nodiscard]] bool isKeyText(std::string_view text);

}  // namespace quorvane::tool

#endif  // QUORVANE_TOOLS_LIBRARY_HPP
