#include "platform/linux/openssl_handles.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/provider.h>
#include <strings.h>

#include <atomic>
#include <cstring>
#include <new>

namespace quorvane::platform {
namespace {

// namesInclude tells whether `name` is one of the colon-separated, case-insensitive names of a
// provider's algorithm.
bool namesInclude(const char* names, const char* name) noexcept {
  const std::size_t length = std::strlen(name);
  for (const char* at = names; at != nullptr && *at != '\0';) {
    const char* const end = std::strchr(at, ':');
    const std::size_t size = end == nullptr ? std::strlen(at) : static_cast<std::size_t>(end - at);
    if (size == length && strncasecmp(at, name, length) == 0) return true;
    at = end == nullptr ? nullptr : end + 1;
  }
  return false;
}

// implementationOf finds the functions of the algorithm `name` in the provider of the fetched
// `cipher`. Null when the provider offers no such algorithm or leaves out a function.
CipherImplementation* implementationOf(EVP_CIPHER* cipher, const char* name) noexcept {
  const OSSL_PROVIDER* const provider = EVP_CIPHER_get0_provider(cipher);
  if (provider == nullptr) return nullptr;
  int noStore = 0;
  const OSSL_ALGORITHM* const algorithms =
      OSSL_PROVIDER_query_operation(provider, OSSL_OP_CIPHER, &noStore);
  if (algorithms == nullptr) return nullptr;
  CipherImplementation found;
  for (const OSSL_ALGORITHM* a = algorithms; a->algorithm_names != nullptr; ++a) {
    if (!namesInclude(a->algorithm_names, name)) continue;
    for (const OSSL_DISPATCH* f = a->implementation; f->function_id != 0; ++f) {
      switch (f->function_id) {
        case OSSL_FUNC_CIPHER_NEWCTX:
          found.newContext = OSSL_FUNC_cipher_newctx(f);
          break;
        case OSSL_FUNC_CIPHER_FREECTX:
          found.freeContext = OSSL_FUNC_cipher_freectx(f);
          break;
        case OSSL_FUNC_CIPHER_ENCRYPT_INIT:
          found.encryptInit = OSSL_FUNC_cipher_encrypt_init(f);
          break;
        case OSSL_FUNC_CIPHER_DECRYPT_INIT:
          found.decryptInit = OSSL_FUNC_cipher_decrypt_init(f);
          break;
        case OSSL_FUNC_CIPHER_UPDATE:
          found.update = OSSL_FUNC_cipher_update(f);
          break;
        case OSSL_FUNC_CIPHER_FINAL:
          found.final = OSSL_FUNC_cipher_final(f);
          break;
        default:
          break;
      }
    }
    break;
  }
  OSSL_PROVIDER_unquery_operation(provider, OSSL_OP_CIPHER, algorithms);
  if (found.newContext == nullptr || found.freeContext == nullptr || found.encryptInit == nullptr ||
      found.decryptInit == nullptr || found.update == nullptr || found.final == nullptr) {
    return nullptr;
  }
  found.fetched = cipher;
  found.provider = OSSL_PROVIDER_get0_provider_ctx(provider);
  return new (std::nothrow) CipherImplementation(found);
}

// Fetching per call costs more than encrypting a short input, so each cipher is fetched once
// and kept, with it the provider that implements it. The fetch takes locks inside OpenSSL, and
// a fork while another thread holds one leaves the child waiting for good at its own fetch; so
// it is made while the library is loaded (below), before any thread of the host can be inside
// the library. A call that finds no handle (from a static initialiser run before that one, or
// after a failed fetch at load) fetches it then. The handle is an atomic, constant-initialised
// and so there before any initialiser runs, rather than a static whose guard would be one more
// lock held during the fetch; two threads may both fetch, and the loser releases what it made.
// The handle must not be touched once OpenSSL's exit-time clean-up has run (from an atexit
// handler registered before OpenSSL's own), which unloads the providers; OPENSSL_init_crypto is
// what reports that clean-up.
const CipherImplementation* fetchedOnce(std::atomic<CipherImplementation*>& cached,
                                        const char* name) noexcept {
  if (OPENSSL_init_crypto(0, nullptr) != 1) return nullptr;
  CipherImplementation* implementation = cached.load(std::memory_order_acquire);
  if (implementation != nullptr) return implementation;
  EVP_CIPHER* const fetched = EVP_CIPHER_fetch(nullptr, name, nullptr);
  if (fetched == nullptr) return nullptr;
  CipherImplementation* const made = implementationOf(fetched, name);
  if (made == nullptr) {
    EVP_CIPHER_free(fetched);
    return nullptr;
  }
  if (cached.compare_exchange_strong(implementation, made, std::memory_order_acq_rel)) return made;
  delete made;
  EVP_CIPHER_free(fetched);
  return implementation;
}

std::atomic<CipherImplementation*> cbcHandle{nullptr};
std::atomic<CipherImplementation*> ctrHandle{nullptr};

}  // namespace

const CipherImplementation* aes256Cbc() noexcept {
  return fetchedOnce(cbcHandle, "AES-256-CBC");
}

const CipherImplementation* aes256Ctr() noexcept {
  return fetchedOnce(ctrHandle, "AES-256-CTR");
}

namespace {

// The load-time fetches. They live in this file, beside the only way to the handles, so that a
// static link that needs a handle also links this initialiser (the linker takes an archive
// member only for a symbol it defines; a member holding nothing but an initialiser would be
// left out).
[[maybe_unused]] const bool kCbcFetchedAtLoad = aes256Cbc() != nullptr;
[[maybe_unused]] const bool kCtrFetchedAtLoad = aes256Ctr() != nullptr;

}  // namespace
}  // namespace quorvane::platform
