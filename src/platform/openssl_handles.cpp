#include "platform/openssl_handles.hpp"

namespace quorvane::platform {

// Fetching per call costs more than encrypting a short input, so the algorithm is fetched
// once; a function-local static makes that thread-safe. The handle lives until exit.
const EVP_CIPHER* aes256CbcAlgorithm() noexcept {
  static const EVP_CIPHER* const cipher = EVP_CIPHER_fetch(nullptr, "AES-256-CBC", nullptr);
  return cipher;
}

}  // namespace quorvane::platform
