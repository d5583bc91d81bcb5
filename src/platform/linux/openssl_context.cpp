#include "platform/linux/openssl_context.hpp"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/provider.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <climits>

namespace quorvane::platform::openssl {
namespace {

constexpr std::size_t kKeyBytes = 32;
constexpr std::size_t kBlockBytes = 16;
alignas(16) constexpr std::uint8_t kZeros[kKeyBytes] = {};

// The library's context and what it holds. Written once, by whoever sets it up, before the state
// says kReady; read only after.
struct Library {
  OSSL_LIB_CTX* context = nullptr;
  OSSL_PROVIDER* provider = nullptr;
  EVP_CIPHER* cbc = nullptr;
  EVP_CIPHER* ctr = nullptr;
  EVP_MD* sha256 = nullptr;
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

// warmUp keys one context of `cipher` and runs a block through it: the first keyed use of a
// cipher in the process sets up OpenSSL's code for it, which takes locks, so it is done here and
// every thread's first call after it takes none.
bool warmUp(EVP_CIPHER* cipher) noexcept {
  EVP_CIPHER_CTX* const ctx = EVP_CIPHER_CTX_new();
  std::uint8_t out[kBlockBytes];
  int written = 0;
  const bool ok = ctx != nullptr && EVP_CipherInit_ex2(ctx, cipher, kZeros, kZeros, 1, nullptr) == 1 &&
                  EVP_CipherUpdate(ctx, out, &written, kZeros, kBlockBytes) == 1;
  EVP_CIPHER_CTX_free(ctx);
  return ok;
}

void freeLibrary() noexcept {
  EVP_MD_free(library.sha256);
  EVP_CIPHER_free(library.ctr);
  EVP_CIPHER_free(library.cbc);
  if (library.provider != nullptr) OSSL_PROVIDER_unload(library.provider);
  OSSL_LIB_CTX_free(library.context);
  library = Library{};
}

// setUp makes the library's context, loads the default provider into it and fetches the
// ciphers, once. A failure is final: no later call fetches again.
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
    library.cbc = EVP_CIPHER_fetch(library.context, "AES-256-CBC", nullptr);
    library.ctr = EVP_CIPHER_fetch(library.context, "AES-256-CTR", nullptr);
    library.sha256 = EVP_MD_fetch(library.context, "SHA256", nullptr);
  }
  const bool ready = library.provider != nullptr && library.cbc != nullptr &&
                     library.ctr != nullptr && library.sha256 != nullptr && warmUp(library.cbc) &&
                     warmUp(library.ctr);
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
  EVP_CIPHER_CTX* context[3] = {nullptr, nullptr, nullptr};
  bool busy[3] = {false, false, false};
  bool ended = false;  // released: any later call on this thread uses a context of its own
};
thread_local ThreadContexts threadContexts;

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
    for (EVP_CIPHER_CTX*& ctx : t.context) {
      EVP_CIPHER_CTX_free(ctx);
      ctx = nullptr;
    }
  }
};
thread_local ThreadEnd threadEnd;

EVP_CIPHER* cipherOf(CipherUse use) noexcept {
  return use == CipherUse::kCtrKeystream ? library.ctr : library.cbc;
}

int encrypting(CipherUse use) noexcept {
  return use == CipherUse::kCbcDecrypt ? 0 : 1;
}

// newContext makes a context of the cipher of `use`, without padding: the library pads and
// unpads CBC itself, and hands OpenSSL whole blocks only. A thread's first call makes its
// contexts without an error mark: a mark makes OpenSSL set up the thread's error state, which
// takes a lock, and nothing but exhausted memory makes this fail.
EVP_CIPHER_CTX* newContext(CipherUse use) noexcept {
  EVP_CIPHER_CTX* const ctx = EVP_CIPHER_CTX_new();
  if (ctx == nullptr) return nullptr;
  if (EVP_CipherInit_ex2(ctx, cipherOf(use), nullptr, nullptr, encrypting(use), nullptr) != 1 ||
      EVP_CIPHER_CTX_set_padding(ctx, 0) != 1) {
    EVP_CIPHER_CTX_free(ctx);
    return nullptr;
  }
  return ctx;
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
    ThreadContexts& t = threadContexts;
    for (EVP_CIPHER_CTX*& ctx : t.context) {
      EVP_CIPHER_CTX_free(ctx);
      ctx = nullptr;
    }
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
  EVP_CIPHER_CTX* ctx = nullptr;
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
  // Re-keying takes no reference on the cipher, so calls on all threads write nothing shared.
  return EVP_CipherInit_ex2(ctx, nullptr, key, iv, encrypting(use), nullptr) == 1;
}

bool KeyedCipher::blocks(const std::uint8_t* in, std::uint8_t* out, std::size_t n) noexcept {
  // EVP counts in int: long inputs go in pieces of whole blocks.
  constexpr std::size_t kMostAtOnce = std::size_t{1} << 30;
  for (std::size_t done = 0; done < n;) {
    const std::size_t piece = std::min(kMostAtOnce, n - done);
    int written = 0;
    if (EVP_CipherUpdate(context_, out + done, &written, in + done, static_cast<int>(piece)) != 1 ||
        static_cast<std::size_t>(written) != piece) {
      return false;
    }
    done += piece;
  }
  return true;
}

void KeyedCipher::end() noexcept {
  if (context_ == nullptr) return;
  EVP_CIPHER_CTX* const ctx = context_;
  context_ = nullptr;
  if (own_) {
    own_ = false;
    EVP_CIPHER_CTX_free(ctx);  // the provider cleanses the context it frees
    return;
  }
  ThreadContexts& t = threadContexts;
  const auto slot = static_cast<unsigned>(use_);
  t.busy[slot] = false;
  // The zero key replaces the call's key schedule and the zero IV its last block. The generic
  // keystream code keeps the last keystream block in the context: one block under the zero key
  // replaces it.
  std::uint8_t scratch[kBlockBytes];
  int written = 0;
  const bool wiped =
      EVP_CipherInit_ex2(ctx, nullptr, kZeros, kZeros, 1, nullptr) == 1 &&
      (use_ != CipherUse::kCtrKeystream ||
       EVP_CipherUpdate(ctx, scratch, &written, kZeros, kBlockBytes) == 1);
  if (!wiped) {
    EVP_CIPHER_CTX_free(ctx);
    t.context[slot] = nullptr;
  }
}

const EVP_MD* sha256Digest() noexcept {
  return ready() ? library.sha256 : nullptr;
}

}  // namespace quorvane::platform::openssl
