// nettle's SHA-256 rather than OpenSSL's: OpenSSL's only non-deprecated path is EVP, whose
// per-call dispatch costs more than the eight short digests of a client hash themselves (about
// twice nettle's time, even with the algorithm fetched once); on long inputs both run at the
// same speed. nettle picks the SHA extensions of the CPU at run time.
#include "platform/digest.hpp"

namespace quorvane::platform {

bool sha256Digest(ByteView input, Sha256Bytes& out) noexcept {
  return sha256Chain(input, 1, out);
}

bool sha256Chain(ByteView input, unsigned rounds, Sha256Bytes& out) noexcept {
  if (rounds == 0) return false;
  Sha256Stream stream;
  stream.update(input);
  stream.finishChain(rounds, out);
  return true;
}

Sha256Stream::Sha256Stream() noexcept {
  sha256_init(&ctx_);
}

// The context's block buffer holds input bytes after every round.
Sha256Stream::~Sha256Stream() {
  OPENSSL_cleanse(&ctx_, sizeof ctx_);
}

void Sha256Stream::update(ByteView bytes) noexcept {
  if (!bytes.empty()) sha256_update(&ctx_, bytes.size(), bytes.data());
}

void Sha256Stream::finishChain(unsigned rounds, Sha256Bytes& out) noexcept {
  // sha256_digest also resets the context, so one context serves every round.
  sha256_digest(&ctx_, kSha256Bytes, out.data());
  for (unsigned round = 1; round < rounds; ++round) {
    sha256_update(&ctx_, kSha256Bytes, out.data());
    sha256_digest(&ctx_, kSha256Bytes, out.data());
  }
}

}  // namespace quorvane::platform
