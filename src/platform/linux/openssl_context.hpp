// The library's own OpenSSL: a private library context with the default provider loaded into it,
// the ciphers found in that provider, and each thread's cipher contexts. Everything of the
// library that reaches OpenSSL's ciphers goes through this file.
//
// The host's default library context is never used: the library neither loads nor reads an
// OpenSSL configuration file, so the host's own configuration (its TLS policy, its providers, a
// FIPS-only policy) governs the host's cryptography and is left exactly as the host set it up.
// The context is made and its ciphers fetched while the library is loaded, before any thread of
// the host can be inside the library (a fetch takes OpenSSL's locks, which a fork from another
// thread would leave held in the child), and freed when the library is unloaded, before
// OpenSSL's own exit-time clean-up.
#ifndef QUORVANE_PLATFORM_LINUX_OPENSSL_CONTEXT_HPP
#define QUORVANE_PLATFORM_LINUX_OPENSSL_CONTEXT_HPP

#include <openssl/macros.h>
#include <openssl/opensslconf.h>
#include <openssl/types.h>

#include <cstddef>
#include <cstdint>

namespace quorvane::platform::openssl {

// The three uses of a cipher, each with a context of its own on every thread.
enum class CipherUse : unsigned { kCbcEncrypt = 0, kCbcDecrypt = 1, kCtrKeystream = 2 };

// ciphersAvailable tells whether the ciphers can be used now: false when they could not be
// fetched while the library was loaded, once the library is being unloaded, and once OpenSSL's
// exit-time clean-up has run.
[[nodiscard]] bool ciphersAvailable() noexcept;

// KeyedCipher is one call's use of this thread's context for a cipher use, keyed for the call.
// The context is the thread's own (made at the thread's first such call, released when the
// thread ends), so a call takes no lock and writes nothing another thread reads; a second use of
// the same kind while one is running on the thread gets a context of its own for the call.
// When the use ends the context is re-keyed under a zero key, so it holds no key, counter or
// block of the call once the call returns. OpenSSL is handed whole blocks only, so nothing of a
// text is left buffered in it. None of these functions puts anything on the thread's OpenSSL
// error queue when it succeeds, nor marks it: a mark would make OpenSSL set up the thread's
// error state, which takes a lock at a thread's first call. Only exhausted memory makes them
// fail.
class KeyedCipher {
 public:
  KeyedCipher() noexcept = default;
  ~KeyedCipher() { end(); }
  KeyedCipher(const KeyedCipher&) = delete;
  KeyedCipher& operator=(const KeyedCipher&) = delete;

  // start keys a context for `use` with the 32-byte `key` and the 16-byte `iv` (the first
  // counter block for the keystream). False when the ciphers are not available or the context
  // cannot be made; nothing else may then be called but end.
  [[nodiscard]] bool start(CipherUse use, const std::uint8_t* key, const std::uint8_t* iv) noexcept;
  // blocks runs the cipher over the n bytes at `in`, a multiple of 16, into `out`, which may be
  // `in` itself. False when the cipher fails.
  [[nodiscard]] bool blocks(const std::uint8_t* in, std::uint8_t* out, std::size_t n) noexcept;
  // end re-keys the thread's context under a zero key and gives it back, or frees a context of
  // the call's own. Called by the destructor; a second call does nothing.
  void end() noexcept;

 private:
  void* context_ = nullptr;  // the provider's context
  CipherUse use_ = CipherUse::kCbcEncrypt;
  bool own_ = false;  // a context of this call alone, freed at end
};

// A libcrypto built without the deprecated functions, or a build that asks for none, has no
// low-level SHA-256: the digest then goes through EVP, with SHA-256 fetched from the library's
// own context (fetched only then: each fetch leaves a few bytes in OpenSSL for good, which a
// plug-in loaded again and again would pile up).
#if defined(OPENSSL_NO_DEPRECATED_3_0)
#define QUORVANE_SHA256_THROUGH_EVP 1
// sha256Digest is SHA-256 from the library's context; null when not available.
[[nodiscard]] const EVP_MD* sha256Digest() noexcept;
#endif

}  // namespace quorvane::platform::openssl

#endif  // QUORVANE_PLATFORM_LINUX_OPENSSL_CONTEXT_HPP
