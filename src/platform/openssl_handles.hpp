// RAII owners and process-wide algorithm handles for OpenSSL. The handles are fetched once,
// thread-safely, and hold no secret data.
#ifndef QUORVANE_PLATFORM_OPENSSL_HANDLES_HPP
#define QUORVANE_PLATFORM_OPENSSL_HANDLES_HPP

#include <openssl/evp.h>

#include <memory>

namespace quorvane::platform {

struct DigestContextFree {
  void operator()(EVP_MD_CTX* ctx) const noexcept { EVP_MD_CTX_free(ctx); }
};
using DigestContext = std::unique_ptr<EVP_MD_CTX, DigestContextFree>;

struct CipherContextFree {
  void operator()(EVP_CIPHER_CTX* ctx) const noexcept { EVP_CIPHER_CTX_free(ctx); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

// sha256Algorithm returns the fetched SHA-256 implementation, or null when none is available.
const EVP_MD* sha256Algorithm() noexcept;

// aes256CbcAlgorithm returns the fetched AES-256-CBC implementation, or null.
const EVP_CIPHER* aes256CbcAlgorithm() noexcept;

}  // namespace quorvane::platform

#endif  // QUORVANE_PLATFORM_OPENSSL_HANDLES_HPP
