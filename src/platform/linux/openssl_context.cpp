#include "platform/linux/openssl_context.hpp"

#include <openssl/core_dispatch.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <openssl/provider.h>
#include <sched.h>
#include <strings.h>

#include <atomic>
#include <cstring>

namespace quorvane::platform::openssl {
namespace {

constexpr std::size_t kKeyBytes = 32;
constexpr std::size_t kBlockBytes = 16;
alignas(16) constexpr std::uint8_t kZeros[kKeyBytes] = {};

// CipherFunctions are one cipher's functions in the default provider of the library's context.
// EVP would set a context up through OpenSSL's engine table, whose first use loads the default
// library context's configuration file, the host's, on the host's behalf; so a context is made
// and run through the provider's own functions (provider-cipher(7)), which touch nothing of the
// default context. They also write no reference count shared between threads.
struct CipherFunctions {
  OSSL_FUNC_cipher_newctx_fn* newContext = nullptr;
  OSSL_FUNC_cipher_freectx_fn* freeContext = nullptr;
  OSSL_FUNC_cipher_encrypt_init_fn* encryptInit = nullptr;
  OSSL_FUNC_cipher_decrypt_init_fn* decryptInit = nullptr;
  OSSL_FUNC_cipher_update_fn* update = nullptr;
};

// The library's context and what it holds. Written once, by whoever sets it up, before the state
// says kReady; read only after.
struct Library {
  OSSL_LIB_CTX* context = nullptr;
  OSSL_PROVIDER* provider = nullptr;
  void* providerContext = nullptr;
  CipherFunctions cbc, ctr;
#ifdef QUORVANE_SHA256_THROUGH_EVP
  EVP_MD* sha256 = nullptr;
#endif
};
Library library;

enum State : int { kUnset, kSettingUp, kReady, kFailed, kGone };
// Constant-initialised, so it is there before any initialiser runs.
std::atomic<int> state{kUnset};

// ErrorMark leaves this thread's OpenSSL error queue as it found it: whatever OpenSSL puts on it
// while the mark lives is taken off again, and what was there before stays.
class ErrorMark {
 public:
  ErrorMark() noexcept { ERR_set_mark(); }
  ~ErrorMark() { ERR_pop_to_mark(); }
  ErrorMark(const ErrorMark&) = delete;
  ErrorMark& operator=(const ErrorMark&) = delete;
};

// cryptoUsable tells whether OpenSSL's exit-time clean-up has not yet run: asking for no option
// beyond the basic initialisation, long done, reports just that.
bool cryptoUsable() noexcept {
  return OPENSSL_init_crypto(0, nullptr) == 1;
}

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

// functionsOf finds the functions of the cipher `name` in the library's provider; false when it
// has no such cipher or leaves one of them out.
bool functionsOf(const char* name, CipherFunctions& found) noexcept {
  int noStore = 0;
  const OSSL_ALGORITHM* const algorithms =
      OSSL_PROVIDER_query_operation(library.provider, OSSL_OP_CIPHER, &noStore);
  if (algorithms == nullptr) return false;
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
        default:
          break;
      }
    }
    break;
  }
  OSSL_PROVIDER_unquery_operation(library.provider, OSSL_OP_CIPHER, algorithms);
  return found.newContext != nullptr && found.freeContext != nullptr &&
         found.encryptInit != nullptr && found.decryptInit != nullptr && found.update != nullptr;
}

void freeLibrary() noexcept {
#ifdef QUORVANE_SHA256_THROUGH_EVP
  EVP_MD_free(library.sha256);
#endif
  if (library.provider != nullptr) OSSL_PROVIDER_unload(library.provider);
  OSSL_LIB_CTX_free(library.context);
  library = Library{};
}

// setUp makes the library's context, loads the default provider into it and finds the ciphers,
// once. A failure is final: no later call tries again.
void setUp() noexcept {
  // The basic initialisation, and OpenSSL's exit-time clean-up registered now, ahead of the
  // library's own (below), which therefore runs first. Nothing here loads a configuration.
  if (OPENSSL_init_crypto(0, nullptr) != 1) {
    state.store(kFailed, std::memory_order_release);
    return;
  }
  const ErrorMark mark;
  library.context = OSSL_LIB_CTX_new();
  if (library.context != nullptr) {
    library.provider = OSSL_PROVIDER_load(library.context, "default");
  }
  if (library.provider != nullptr) {
    library.providerContext = OSSL_PROVIDER_get0_provider_ctx(library.provider);
  }
  bool ready = library.providerContext != nullptr && functionsOf("AES-256-CBC", library.cbc) &&
               functionsOf("AES-256-CTR", library.ctr);
#ifdef QUORVANE_SHA256_THROUGH_EVP
  library.sha256 = ready ? EVP_MD_fetch(library.context, "SHA256", nullptr) : nullptr;
  ready = ready && library.sha256 != nullptr;
#endif
  if (!ready) freeLibrary();
  state.store(ready ? kReady : kFailed, std::memory_order_release);
}

// ready sets the library up at the first ask (from the load-time initialiser below, or from an
// earlier initialiser of the host's that calls the library) and tells whether it is usable.
bool ready() noexcept {
  int now = state.load(std::memory_order_acquire);
  if (now == kUnset) {
    int expected = kUnset;
    if (state.compare_exchange_strong(expected, kSettingUp, std::memory_order_acq_rel)) setUp();
    now = state.load(std::memory_order_acquire);
  }
  // Only while the library loads can two threads both be here first.
  while (now == kSettingUp) {
    sched_yield();
    now = state.load(std::memory_order_acquire);
  }
  return now == kReady && cryptoUsable();
}

// ThreadContexts are this thread's contexts, one per use, made at its first call of that use.
// Trivially destructible and constant-initialised, so reaching it takes no guard; ThreadEnd
// releases them.
struct ThreadContexts {
  void* context[3] = {nullptr, nullptr, nullptr};
  bool busy[3] = {false, false, false};
  bool ended = false;  // released: any later call on this thread uses a context of its own
};
thread_local ThreadContexts threadContexts;

void freeContexts(ThreadContexts& t) noexcept;

// ThreadEnd frees this thread's contexts when the thread ends (and the main thread's at exit,
// before the library's and OpenSSL's exit-time clean-ups), unless OpenSSL or the library is
// already gone, whose clean-up then owns them. While a thread holds its contexts the C++
// run-time keeps a dynamically loaded library from being unmapped.
struct ThreadEnd {
  bool armed = false;
  ~ThreadEnd() {
    ThreadContexts& t = threadContexts;
    t.ended = true;
    if (state.load(std::memory_order_acquire) != kReady || !cryptoUsable()) return;
    freeContexts(t);
  }
};
thread_local ThreadEnd threadEnd;

const CipherFunctions& functionsOf(CipherUse use) noexcept {
  return use == CipherUse::kCtrKeystream ? library.ctr : library.cbc;
}

// newContext makes a context of the cipher of `use`; the cipher's key is set by init.
void* newContext(CipherUse use) noexcept {
  return functionsOf(use).newContext(library.providerContext);
}

// freeContext frees a context; the provider cleanses what it frees.
void freeContext(CipherUse use, void* ctx) noexcept {
  if (ctx != nullptr) functionsOf(use).freeContext(ctx);
}

// keyContext keys `ctx` for `use`. No padding: the library pads and unpads CBC itself, and hands
// the provider whole blocks only, so no byte of a text waits in the provider's context.
bool keyContext(CipherUse use, void* ctx, const std::uint8_t* key, const std::uint8_t* iv,
                bool encrypt) noexcept {
  unsigned int padding = 0;
  const OSSL_PARAM noPadding[] = {OSSL_PARAM_construct_uint(OSSL_CIPHER_PARAM_PADDING, &padding),
                                  OSSL_PARAM_construct_end()};
  const CipherFunctions& f = functionsOf(use);
  return (encrypt ? f.encryptInit(ctx, key, kKeyBytes, iv, kBlockBytes, noPadding)
                  : f.decryptInit(ctx, key, kKeyBytes, iv, kBlockBytes, noPadding)) == 1;
}

void freeContexts(ThreadContexts& t) noexcept {
  for (unsigned slot = 0; slot < 3; ++slot) {
    freeContext(static_cast<CipherUse>(slot), t.context[slot]);
    t.context[slot] = nullptr;
  }
}

// The library is set up while it is loaded, and its context freed when it is unloaded (at exit,
// after every thread-local destructor of the main thread, and before OpenSSL's own clean-up,
// registered by setUp ahead of this object's destructor). Defined in this file, beside the only
// way to the ciphers, so that a static link that uses them links this initialiser too.
struct LoadedLibrary {
  LoadedLibrary() noexcept { static_cast<void>(ready()); }
  ~LoadedLibrary() {
    if (state.exchange(kGone, std::memory_order_acq_rel) != kReady || !cryptoUsable()) return;
    // No thread but this one can still hold contexts of the context freed here: a thread with
    // contexts keeps a dynamically loaded library mapped until it ends, and at exit the other
    // threads' contexts are left to the process's end.
    freeContexts(threadContexts);
    freeLibrary();
  }
};
LoadedLibrary loadedLibrary;

}  // namespace

bool ciphersAvailable() noexcept {
  return ready();
}

bool KeyedCipher::start(CipherUse use, const std::uint8_t* key, const std::uint8_t* iv) noexcept {
  end();
  if (!ready()) return false;
  ThreadContexts& t = threadContexts;
  const auto slot = static_cast<unsigned>(use);
  void* ctx = nullptr;
  if (!t.ended && !t.busy[slot]) {
    if (t.context[slot] == nullptr) {
      t.context[slot] = newContext(use);
      if (t.context[slot] == nullptr) return false;
      threadEnd.armed = true;  // registers the release at the thread's end
    }
    ctx = t.context[slot];
    t.busy[slot] = true;
  } else {
    ctx = newContext(use);
    if (ctx == nullptr) return false;
    own_ = true;
  }
  context_ = ctx;
  use_ = use;
  return keyContext(use, ctx, key, iv, use != CipherUse::kCbcDecrypt);
}

bool KeyedCipher::blocks(const std::uint8_t* in, std::uint8_t* out, std::size_t n) noexcept {
  std::size_t written = 0;
  return functionsOf(use_).update(context_, out, &written, n, in, n) == 1 && written == n;
}

void KeyedCipher::end() noexcept {
  if (context_ == nullptr) return;
  void* const ctx = context_;
  context_ = nullptr;
  if (own_) {
    own_ = false;
    freeContext(use_, ctx);
    return;
  }
  ThreadContexts& t = threadContexts;
  const auto slot = static_cast<unsigned>(use_);
  t.busy[slot] = false;
  // The zero key replaces the call's key schedule and the zero IV its last block. The generic
  // keystream code keeps the last keystream block in the context: one block under the zero key
  // replaces it.
  std::uint8_t scratch[kBlockBytes];
  std::size_t written = 0;
  const bool wiped =
      keyContext(use_, ctx, kZeros, kZeros, true) &&
      (use_ != CipherUse::kCtrKeystream ||
       functionsOf(use_).update(ctx, scratch, &written, kBlockBytes, kZeros, kBlockBytes) == 1);
  if (!wiped) {
    freeContext(use_, ctx);
    t.context[slot] = nullptr;
  }
}

#ifdef QUORVANE_SHA256_THROUGH_EVP
const EVP_MD* sha256Digest() noexcept {
  return ready() ? library.sha256 : nullptr;
}
#endif

}  // namespace quorvane::platform::openssl
