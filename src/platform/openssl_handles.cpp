#include "platform/openssl_handles.hpp"

namespace quorvane::platform {

// Fetching per call costs more than the digest of a short input itself, so each algorithm is
// fetched once; a function-local static makes that thread-safe. The handles live until exit.
const EVP_MD* sha256Algorithm() noexcept {
  static const EVP_MD* const md = EVP_MD_fetch(nullptr, "SHA2-256", nullptr);
  return md;
}

const EVP_CIPHER* aes256CbcAlgorithm() noexcept {
  static const EVP_CIPHER* const cipher = EVP_CIPHER_fetch(nullptr, "AES-256-CBC", nullptr);
  return cipher;
}

}  // namespace quorvane::platform
