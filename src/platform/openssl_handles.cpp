#include "platform/openssl_handles.hpp"

#include <openssl/crypto.h>

#include <atomic>

namespace quorvane::platform {

// Fetching per call costs more than encrypting a short input, so the algorithm is fetched once
// and kept. An atomic rather than a function-local static: a static's guard is a lock held
// during the fetch, and a fork from another thread while it is held would leave the child
// waiting for good at its first keyed call. Two threads may both fetch at first; the loser
// releases its handle. The handle must not be touched once OpenSSL's exit-time clean-up has run
// (from an atexit handler registered before OpenSSL's own), and OPENSSL_init_crypto is what
// reports that clean-up.
const EVP_CIPHER* aes256CbcAlgorithm() noexcept {
  if (OPENSSL_init_crypto(0, nullptr) != 1) return nullptr;
  static std::atomic<EVP_CIPHER*> cached{nullptr};
  EVP_CIPHER* cipher = cached.load(std::memory_order_acquire);
  if (cipher != nullptr) return cipher;
  EVP_CIPHER* const fetched = EVP_CIPHER_fetch(nullptr, "AES-256-CBC", nullptr);
  if (fetched == nullptr) return nullptr;
  if (cached.compare_exchange_strong(cipher, fetched, std::memory_order_acq_rel)) return fetched;
  EVP_CIPHER_free(fetched);
  return cipher;
}

}  // namespace quorvane::platform
