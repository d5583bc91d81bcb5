#include "platform/openssl_handles.hpp"

#include <openssl/crypto.h>

#include <atomic>

namespace quorvane::platform {

// Fetching per call costs more than encrypting a short input, so the algorithm is fetched once
// and kept. The fetch takes locks inside OpenSSL, and a fork while another thread holds one
// leaves the child waiting for good at its own fetch; so it is made while the library is loaded
// (below), before any thread of the host can be inside the library. A call that finds no handle
// (from a static initialiser run before that one, or after a failed fetch at load) fetches it
// then. The handle is an atomic, constant-initialised and so there before any initialiser runs,
// rather than a static whose guard would be one more lock held during the fetch; two threads may
// both fetch, and the loser releases its handle. The handle must not be touched once OpenSSL's
// exit-time clean-up has run (from an atexit handler registered before OpenSSL's own), and
// OPENSSL_init_crypto is what reports that clean-up.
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

namespace {

// The load-time fetch. It lives in this file, beside the only way to the handle, so that a
// static link that needs the handle also links this initialiser (the linker takes an archive
// member only for a symbol it defines; a member holding nothing but an initialiser would be
// left out).
[[maybe_unused]] const bool kFetchedAtLoad = aes256CbcAlgorithm() != nullptr;

}  // namespace
}  // namespace quorvane::platform
