#include "platform/openssl_handles.hpp"

#include <openssl/crypto.h>

namespace quorvane::platform {

// Fetching per call costs more than encrypting a short input, so the algorithm is fetched
// once; a function-local static makes that thread-safe. The handle lives until OpenSSL's
// exit-time clean-up frees it: a call after that (from an atexit handler registered before
// OpenSSL's own) must not touch it, and OPENSSL_init_crypto is what reports the clean-up.
const EVP_CIPHER* aes256CbcAlgorithm() noexcept {
  if (OPENSSL_init_crypto(0, nullptr) != 1) return nullptr;
  static const EVP_CIPHER* const cipher = EVP_CIPHER_fetch(nullptr, "AES-256-CBC", nullptr);
  return cipher;
}

const EVP_CIPHER* aes256CtrAlgorithm() noexcept {
  if (OPENSSL_init_crypto(0, nullptr) != 1) return nullptr;
  static const EVP_CIPHER* const cipher = EVP_CIPHER_fetch(nullptr, "AES-256-CTR", nullptr);
  return cipher;
}

}  // namespace quorvane::platform
