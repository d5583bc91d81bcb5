// nettle's SHA-256 rather than OpenSSL's: OpenSSL's only non-deprecated path is EVP, whose
// per-call dispatch costs more than the eight short digests of a client hash themselves (about
// twice nettle's time, even with the algorithm fetched once); on long inputs both run at the
// same speed. nettle picks the SHA extensions of the CPU at run time.
#include "platform/digest.hpp"

#include <nettle/sha2.h>

namespace quorvane::platform {

bool sha256Digest(ByteView input, Sha256Bytes& out) noexcept {
  return sha256Chain(input, 1, out);
}

bool sha256Chain(ByteView input, unsigned rounds, Sha256Bytes& out) noexcept {
  if (rounds == 0) return false;
  // The context's block buffer holds input bytes after each round: wipe it on the way out.
  sha256_ctx ctx;
  const ScopedWipe wipeContext(ctx);
  sha256_init(&ctx);
  if (!input.empty()) sha256_update(&ctx, input.size(), input.data());
  // sha256_digest also resets the context, so one context serves every round.
  sha256_digest(&ctx, kSha256Bytes, out.data());
  for (unsigned round = 1; round < rounds; ++round) {
    sha256_update(&ctx, kSha256Bytes, out.data());
    sha256_digest(&ctx, kSha256Bytes, out.data());
  }
  return true;
}

}  // namespace quorvane::platform
