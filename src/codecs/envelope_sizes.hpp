// The lengths of the envelopes and of the texts nested in them, each absent when it exceeds
// SIZE_MAX (reachable on 32-bit targets). Every operation that builds one asks here first, before
// it reads its arguments or draws a random byte, so that an input too long to encode gives
// absent rather than a buffer sized by a wrapped length.
#ifndef QUORVANE_CODECS_ENVELOPE_SIZES_HPP
#define QUORVANE_CODECS_ENVELOPE_SIZES_HPP

#include <cstddef>
#include <initializer_list>
#include <optional>

#include "platform/cipher.hpp"
#include "platform/memory/checked_size.hpp"
#include "platform/text/base64.hpp"

namespace quorvane::codecs {

// kDigestTextBytes is the length of the Base64 text of a SHA-256 digest, a plain seed's key part.
inline constexpr std::size_t kDigestTextBytes = 44;

// joinedSize returns the length of the concatenation of `pieces`, or absent when it exceeds
// SIZE_MAX.
[[nodiscard]] constexpr std::optional<std::size_t> joinedSize(
    std::initializer_list<platform::ByteView> pieces) noexcept {
  std::size_t n = 0;
  for (const platform::ByteView piece : pieces) {
    const auto sum = platform::checkedSum(n, piece.size());
    if (!sum) return std::nullopt;
    n = *sum;
  }
  return n;
}

// otpEnvelopeSize returns the length of the one-time-pad envelope text of n bytes, 4 * ceil(2n/3),
// or absent when it exceeds SIZE_MAX.
[[nodiscard]] constexpr std::optional<std::size_t> otpEnvelopeSize(std::size_t n) noexcept {
  const auto bytes = platform::checkedProduct(2, n);
  if (!bytes) return std::nullopt;
  return platform::base64EncodedSize(*bytes);
}

// aesEnvelopeBytes returns the number of bytes of the AES envelope of n bytes: the IV and the
// padded ciphertext, 16 + 16 * (floor(n / 16) + 1). Absent when that exceeds SIZE_MAX.
[[nodiscard]] constexpr std::optional<std::size_t> aesEnvelopeBytes(std::size_t n) noexcept {
  return platform::checkedSum(platform::kIvBytes, n - n % platform::kAesBlockBytes,
                              platform::kAesBlockBytes);
}

// aesEnvelopeSize returns the length of the Base64 text of that envelope, or absent when it or
// the envelope's byte count exceeds SIZE_MAX.
[[nodiscard]] constexpr std::optional<std::size_t> aesEnvelopeSize(std::size_t n) noexcept {
  const auto bytes = aesEnvelopeBytes(n);
  if (!bytes) return std::nullopt;
  return platform::base64EncodedSize(*bytes);
}

// loginTokenSize returns the length of the login token of a user id and a client hash of the
// given byte counts: the envelope of user id ":" the envelope of the hash. Absent when any of
// the nested lengths exceeds SIZE_MAX.
[[nodiscard]] constexpr std::optional<std::size_t> loginTokenSize(
    std::size_t userIdBytes, std::size_t clientHashBytes) noexcept {
  const auto inner = otpEnvelopeSize(clientHashBytes);
  if (!inner) return std::nullopt;
  const auto text = platform::checkedSum(userIdBytes, 1, *inner);
  if (!text) return std::nullopt;
  return otpEnvelopeSize(*text);
}

// plainSeedSize returns the length of the plain seed of an e-mail and password of the given
// byte counts: the envelope of e-mail "_" password ":" digest text. Absent when a nested length
// exceeds SIZE_MAX.
[[nodiscard]] constexpr std::optional<std::size_t> plainSeedSize(
    std::size_t emailBytes, std::size_t passwordBytes) noexcept {
  const auto text = platform::checkedSum(emailBytes, 1, passwordBytes, 1, kDigestTextBytes);
  if (!text) return std::nullopt;
  return otpEnvelopeSize(*text);
}

// keyedSeedSize returns the length of the keyed seed of an e-mail, password and key text of the
// given byte counts: the envelope of the AES envelope text of e-mail "_" password ":" key text.
// Absent when a nested length exceeds SIZE_MAX.
[[nodiscard]] constexpr std::optional<std::size_t> keyedSeedSize(std::size_t emailBytes,
                                                                 std::size_t passwordBytes,
                                                                 std::size_t keyBytes) noexcept {
  const auto text = platform::checkedSum(emailBytes, 1, passwordBytes, 1, keyBytes);
  if (!text) return std::nullopt;
  const auto sealed = aesEnvelopeSize(*text);
  if (!sealed) return std::nullopt;
  return otpEnvelopeSize(*sealed);
}

}  // namespace quorvane::codecs

#endif  // QUORVANE_CODECS_ENVELOPE_SIZES_HPP
