// RAII owners and the process-wide algorithm handles for OpenSSL. Each handle is fetched once,
// thread-safely, while the library is loaded, and holds no secret data.
#ifndef QUORVANE_PLATFORM_OPENSSL_HANDLES_HPP
#define QUORVANE_PLATFORM_OPENSSL_HANDLES_HPP

#include <openssl/evp.h>

#include <memory>

namespace quorvane::platform {

struct CipherContextFree {
  void operator()(EVP_CIPHER_CTX* ctx) const noexcept { EVP_CIPHER_CTX_free(ctx); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

// aes256CbcAlgorithm returns the fetched AES-256-CBC implementation, or null when it cannot be
// fetched or OpenSSL's exit-time clean-up has already run.
const EVP_CIPHER* aes256CbcAlgorithm() noexcept;

// aes256CtrAlgorithm returns the fetched AES-256-CTR implementation, the pad source's keystream,
// or null when it cannot be fetched or OpenSSL's exit-time clean-up has already run.
const EVP_CIPHER* aes256CtrAlgorithm() noexcept;

}  // namespace quorvane::platform

#endif  // QUORVANE_PLATFORM_OPENSSL_HANDLES_HPP
