// Lowercase hexadecimal text.
#ifndef QUORVANE_CREDENTIALS_HEX_HPP
#define QUORVANE_CREDENTIALS_HEX_HPP

#include <string>

#include "platform/memory/bytes.hpp"

namespace quorvane::credentials {

// hexEncode returns two lowercase hex digits per byte, high four bits first, no separator
// (what "%02x" gives for each byte). No bytes give the empty text.
[[nodiscard]] std::string hexEncode(platform::ByteView bytes);

// hexWrite writes the same digits to `out`, which has room for 2 * bytes.size() of them.
void hexWrite(platform::ByteView bytes, char* out) noexcept;

}  // namespace quorvane::credentials

#endif  // QUORVANE_CREDENTIALS_HEX_HPP
