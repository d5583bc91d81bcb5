#include "platform/openssl_handles.hpp"

#include <openssl/crypto.h>

#include <atomic>

namespace quorvane::platform {
namespace {

// Fetching per call costs more than encrypting a short input, so each algorithm is fetched once
// and kept. The fetch takes locks inside OpenSSL, and a fork while another thread holds one
// leaves the child waiting for good at its own fetch; so it is made while the library is loaded
// (below), before any thread of the host can be inside the library. A call that finds no handle
// (from a static initialiser run before that one, or after a failed fetch at load) fetches it
// then. The handle is an atomic, constant-initialised and so there before any initialiser runs,
// rather than a static whose guard would be one more lock held during the fetch; two threads may
// both fetch, and the loser releases its handle. The handle must not be touched once OpenSSL's
// exit-time clean-up has run (from an atexit handler registered before OpenSSL's own), and
// OPENSSL_init_crypto is what reports that clean-up.
const EVP_CIPHER* fetchedOnce(std::atomic<EVP_CIPHER*>& cached, const char* name) noexcept {
  if (OPENSSL_init_crypto(0, nullptr) != 1) return nullptr;
  EVP_CIPHER* cipher = cached.load(std::memory_order_acquire);
  if (cipher != nullptr) return cipher;
  EVP_CIPHER* const fetched = EVP_CIPHER_fetch(nullptr, name, nullptr);
  if (fetched == nullptr) return nullptr;
  if (cached.compare_exchange_strong(cipher, fetched, std::memory_order_acq_rel)) return fetched;
  EVP_CIPHER_free(fetched);
  return cipher;
}

std::atomic<EVP_CIPHER*> cbcHandle{nullptr};
std::atomic<EVP_CIPHER*> ctrHandle{nullptr};

}  // namespace

const EVP_CIPHER* aes256CbcAlgorithm() noexcept {
  return fetchedOnce(cbcHandle, "AES-256-CBC");
}

const EVP_CIPHER* aes256CtrAlgorithm() noexcept {
  return fetchedOnce(ctrHandle, "AES-256-CTR");
}

namespace {

// The load-time fetches. They live in this file, beside the only way to the handles, so that a
// static link that needs a handle also links this initialiser (the linker takes an archive
// member only for a symbol it defines; a member holding nothing but an initialiser would be
// left out).
[[maybe_unused]] const bool kCbcFetchedAtLoad = aes256CbcAlgorithm() != nullptr;
[[maybe_unused]] const bool kCtrFetchedAtLoad = aes256CtrAlgorithm() != nullptr;

}  // namespace
}  // namespace quorvane::platform
