// The two random sources: the OS CSPRNG for keys, salts and IVs, and the pad source for
// one-time pads. Neither keeps a random byte between calls: every one comes from getrandom
// during the call, directly or (for long pads) as the AES-256-CTR keystream under a key drawn
// for that pad alone, which is wiped, and the thread's keystream context re-keyed under a zero
// key, before the call returns. So they work in a forked child, after the crypto library's
// exit-time clean-up and from any thread, and take no user-space lock.
#ifndef QUORVANE_PLATFORM_RANDOM_HPP
#define QUORVANE_PLATFORM_RANDOM_HPP

#include <cstddef>
#include <cstdint>

namespace quorvane::platform {

// Status values of securePadBytes.
inline constexpr std::int32_t kPadSuccess = 0;
inline constexpr std::int32_t kPadSourceFailure = -1;  // the random source could not fill it

// randomByteArray fills `out` with n uniform, independent bytes from the OS CSPRNG (getrandom).
// Returns false when the OS source fails; the bytes must then not be used.
[[nodiscard]] bool randomByteArray(std::uint8_t* out, std::size_t n) noexcept;

// securePadBytes fills the n-byte `buffer` with cryptographically secure random bytes for a
// one-time pad: from 256 bytes on the keystream of a fresh 32-byte key (while the crypto
// library is usable), below that from the OS source itself. Returns kPadSuccess, or
// kPadSourceFailure when the OS source fails (for the key, too) and the buffer was not filled. It
// is called for n = 0 as well, and then only reports whether the source is usable.
[[nodiscard]] std::int32_t securePadBytes(std::size_t n, std::uint8_t* buffer) noexcept;

}  // namespace quorvane::platform

#endif  // QUORVANE_PLATFORM_RANDOM_HPP
