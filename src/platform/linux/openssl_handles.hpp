// The process-wide handles on OpenSSL's ciphers, and an owner of one call's cipher context.
// Each handle is fetched once, thread-safely, while the library is loaded, and holds no secret
// data.
#ifndef QUORVANE_PLATFORM_LINUX_OPENSSL_HANDLES_HPP
#define QUORVANE_PLATFORM_LINUX_OPENSSL_HANDLES_HPP

#include <openssl/core.h>
#include <openssl/core_dispatch.h>
#include <openssl/types.h>

namespace quorvane::platform {

// CipherImplementation is one cipher's implementation in the provider that OpenSSL's fetch chose
// for it: the provider's own functions and context, called directly. Through EVP every context
// takes and drops a reference on the one shared cipher object, a counter that all threads' calls
// write; these calls write nothing shared. Read-only once made, never freed.
struct CipherImplementation {
  EVP_CIPHER* fetched = nullptr;  // kept: it keeps the provider loaded
  void* provider = nullptr;       // the provider's context, which newContext takes
  OSSL_FUNC_cipher_newctx_fn* newContext = nullptr;
  OSSL_FUNC_cipher_freectx_fn* freeContext = nullptr;
  OSSL_FUNC_cipher_encrypt_init_fn* encryptInit = nullptr;
  OSSL_FUNC_cipher_decrypt_init_fn* decryptInit = nullptr;
  OSSL_FUNC_cipher_update_fn* update = nullptr;
  OSSL_FUNC_cipher_final_fn* final = nullptr;
};

// aes256Cbc and aes256Ctr return the AES-256-CBC and AES-256-CTR implementations, or null when
// they cannot be fetched or OpenSSL's exit-time clean-up has already run.
const CipherImplementation* aes256Cbc() noexcept;
const CipherImplementation* aes256Ctr() noexcept;

// CipherCall owns one call's context of an implementation; the provider wipes the key schedule
// and the rest of the context when it frees it.
class CipherCall {
 public:
  explicit CipherCall(const CipherImplementation& cipher) noexcept
      : cipher_(cipher), context_(cipher.newContext(cipher.provider)) {}
  ~CipherCall() {
    if (context_ != nullptr) cipher_.freeContext(context_);
  }
  CipherCall(const CipherCall&) = delete;
  CipherCall& operator=(const CipherCall&) = delete;

  // context is the provider's context, or null when it could not make one.
  [[nodiscard]] void* context() const noexcept { return context_; }

 private:
  const CipherImplementation& cipher_;
  void* context_;
};

}  // namespace quorvane::platform

#endif  // QUORVANE_PLATFORM_LINUX_OPENSSL_HANDLES_HPP
