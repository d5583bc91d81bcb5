// SHA-256 (FIPS 180-4).
#ifndef QUORVANE_PLATFORM_DIGEST_HPP
#define QUORVANE_PLATFORM_DIGEST_HPP

#include <nettle/sha2.h>

#include <array>
#include <cstdint>

#include "platform/secret_buffer.hpp"

namespace quorvane::platform {

inline constexpr std::size_t kSha256Bytes = 32;
using Sha256Bytes = std::array<std::uint8_t, kSha256Bytes>;

// sha256Digest writes the SHA-256 digest of all of `input`, whatever its length, to `out`.
// Returns true; the result is kept for callers written against a fallible service.
[[nodiscard]] bool sha256Digest(ByteView input, Sha256Bytes& out) noexcept;

// sha256Chain writes to `out` the digest of `input` hashed `rounds` times in a row, each round
// over the raw 32 bytes of the one before (rounds >= 1). Returns false only for rounds == 0.
[[nodiscard]] bool sha256Chain(ByteView input, unsigned rounds, Sha256Bytes& out) noexcept;

// Sha256Stream hashes an input given in pieces, so that a caller need not join them first. Its
// state, which holds input bytes, is wiped when it goes.
class Sha256Stream {
 public:
  Sha256Stream() noexcept;
  ~Sha256Stream();
  Sha256Stream(const Sha256Stream&) = delete;
  Sha256Stream& operator=(const Sha256Stream&) = delete;

  void update(ByteView bytes) noexcept;
  // finishChain writes to `out` the digest of everything given, then hashes that digest again
  // until `rounds` digests were taken in all (rounds >= 1). No update may follow.
  void finishChain(unsigned rounds, Sha256Bytes& out) noexcept;

 private:
  sha256_ctx ctx_;
};

}  // namespace quorvane::platform

#endif  // QUORVANE_PLATFORM_DIGEST_HPP
