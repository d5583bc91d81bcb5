// OpenSSL's low-level SHA-256 is deprecated but kept here: the client hash's eight chained
// 32-byte digests are much faster through it than through EVP, which allocates and wipes a
// provider context at every EVP_DigestInit_ex2 (docs/performance.md has the measurements).
// These functions are plain code over the caller's state: they use no library context and load
// no configuration.
#define OPENSSL_SUPPRESS_DEPRECATED

#include "platform/digest.hpp"

#include <openssl/evp.h>
#include <openssl/sha.h>

#include <cstring>
#include <new>

#include "platform/linux/openssl_context.hpp"

// QUORVANE_SHA256_THROUGH_EVP (openssl_context.hpp) chooses EVP, with SHA-256 from the library's
// own context, for a libcrypto without the low-level functions. Such a libcrypto has no engines
// either; with engines, EVP_DigestInit_ex2 would consult their table, whose first use loads the
// host's configuration file.

namespace quorvane::platform {

bool sha256Digest(ByteView input, Sha256Bytes& out) noexcept {
  Sha256Stream stream;
  stream.update(input);
  return stream.finishChain(1, out);
}

#ifndef QUORVANE_SHA256_THROUGH_EVP

namespace {
SHA256_CTX* context(unsigned char* state) noexcept {
  return std::launder(reinterpret_cast<SHA256_CTX*>(state));
}
}  // namespace

Sha256Stream::Sha256Stream() noexcept {
  static_assert(sizeof(SHA256_CTX) <= sizeof state_ && alignof(SHA256_CTX) <= 8,
                "the stream's state holds a SHA256_CTX");
  new (state_.data()) SHA256_CTX;
  ok_ = SHA256_Init(context(state_.data())) == 1;
}

// The context's block buffer holds input bytes after every round: state_ wipes it as it goes.
Sha256Stream::~Sha256Stream() = default;

void Sha256Stream::update(ByteView bytes) noexcept {
  if (ok_ && !bytes.empty())
    ok_ = SHA256_Update(context(state_.data()), bytes.data(), bytes.size()) == 1;
}

bool Sha256Stream::finishChain(unsigned rounds, Sha256Bytes& out) noexcept {
  SHA256_CTX* const ctx = context(state_.data());
  if (!ok_ || rounds == 0 || SHA256_Final(out.data(), ctx) != 1) return false;
  for (unsigned round = 1; round < rounds; ++round) {
    if (SHA256_Init(ctx) != 1 || SHA256_Update(ctx, out.data(), kSha256Bytes) != 1 ||
        SHA256_Final(out.data(), ctx) != 1) {
      return false;
    }
  }
  return true;
}

#else

namespace {
EVP_MD_CTX* context(const unsigned char* state) noexcept {
  EVP_MD_CTX* ctx = nullptr;
  std::memcpy(&ctx, state, sizeof ctx);
  return ctx;
}
}  // namespace

Sha256Stream::Sha256Stream() noexcept {
  static_assert(sizeof(EVP_MD_CTX*) <= sizeof state_, "the stream's state holds a pointer");
  EVP_MD_CTX* const ctx = EVP_MD_CTX_new();
  std::memcpy(state_.data(), &ctx, sizeof ctx);
  const EVP_MD* const sha256 = openssl::sha256Digest();
  ok_ = ctx != nullptr && sha256 != nullptr && EVP_DigestInit_ex2(ctx, sha256, nullptr) == 1;
}

// EVP_MD_CTX_free cleanses the digest state it holds.
Sha256Stream::~Sha256Stream() {
  EVP_MD_CTX_free(context(state_.data()));
}

void Sha256Stream::update(ByteView bytes) noexcept {
  if (ok_ && !bytes.empty()) {
    ok_ = EVP_DigestUpdate(context(state_.data()), bytes.data(), bytes.size()) == 1;
  }
}

bool Sha256Stream::finishChain(unsigned rounds, Sha256Bytes& out) noexcept {
  EVP_MD_CTX* const ctx = context(state_.data());
  unsigned length = 0;
  if (!ok_ || rounds == 0 || EVP_DigestFinal_ex(ctx, out.data(), &length) != 1) return false;
  for (unsigned round = 1; round < rounds; ++round) {
    if (EVP_DigestInit_ex2(ctx, nullptr, nullptr) != 1 ||
        EVP_DigestUpdate(ctx, out.data(), kSha256Bytes) != 1 ||
        EVP_DigestFinal_ex(ctx, out.data(), &length) != 1) {
      return false;
    }
  }
  return true;
}

#endif

}  // namespace quorvane::platform
