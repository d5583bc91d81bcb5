// SHA-256 (FIPS 180-4).
#ifndef QUORVANE_PLATFORM_DIGEST_HPP
#define QUORVANE_PLATFORM_DIGEST_HPP

#include <cstdint>

#include "platform/memory/secret.hpp"

namespace quorvane::platform {

inline constexpr std::size_t kSha256Bytes = 32;
// Sha256Bytes holds a digest, wiped when it goes: a digest of a secret input is secret too.
using Sha256Bytes = SecretArray<kSha256Bytes>;

// sha256Digest writes the SHA-256 digest of all of `input`, whatever its length, to `out`.
// Returns false when the digest service fails: never through OpenSSL's low-level functions, but
// the EVP fallback can fail to allocate its context.
[[nodiscard]] bool sha256Digest(ByteView input, Sha256Bytes& out) noexcept;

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
  // until `rounds` digests were taken in all (rounds >= 1). No update may follow. Returns false
  // when the digest service failed at any step; `out` is then not meaningful.
  [[nodiscard]] bool finishChain(unsigned rounds, Sha256Bytes& out) noexcept;

 private:
  // The state of OpenSSL's low-level SHA-256 (112 bytes), or, where OpenSSL is built without
  // it, a pointer to an EVP digest context; kept opaque so that no caller sees either header.
  alignas(8) SecretArray<128, unsigned char> state_;
  bool ok_ = true;
};

}  // namespace quorvane::platform

#endif  // QUORVANE_PLATFORM_DIGEST_HPP
