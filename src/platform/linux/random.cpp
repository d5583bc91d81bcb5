#include "platform/random.hpp"

#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/cipher.hpp"
#include "platform/linux/openssl_context.hpp"
#include "platform/memory/bytes.hpp"
#include "platform/memory/secret.hpp"

#ifdef QUORVANE_FAULT_INJECTION
#include "platform/fault_injection.hpp"
#endif

namespace quorvane::platform {
namespace {

// Pads of at least this many bytes come from a keystream. Below it one getrandom call for the
// whole pad costs about what one for the key plus the cipher's set-up does (docs/performance.md
// has the measurements), and needs nothing of the crypto library.
constexpr std::size_t kKeystreamPadBytes = 256;

// The keystream is the encryption of zeros, read a piece at a time from here so that the pad is
// written once rather than zeroed first; a piece this size keeps the cipher's per-call cost
// small and stays in the L1 cache.
constexpr std::size_t kZeroPieceBytes = std::size_t{16} * 1024;
alignas(64) constexpr std::uint8_t kZeros[kZeroPieceBytes] = {};

// The key is fresh for every pad and used once, so the counter may start at zero.
constexpr std::uint8_t kFirstCounter[kAesBlockBytes] = {};

// osRandom is the one call into the OS generator; the fault-injection build makes it fail or
// counts it here, beneath every mapping of its result.
ssize_t osRandom(std::uint8_t* out, std::size_t n) noexcept {
#ifdef QUORVANE_FAULT_INJECTION
  if (!testing::admitRandomDraw()) {
    errno = EIO;
    return -1;
  }
#endif
  return getrandom(out, n, 0);
}

// osFill fills n bytes from the OS, asking it at least once so that n = 0 still reports
// whether the source works. getrandom returns at most 32 MiB per call and may be interrupted.
bool osFill(std::uint8_t* out, std::size_t n) noexcept {
  do {
    const ssize_t got = osRandom(out, n);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    out += got;
    n -= static_cast<std::size_t>(got);
  } while (n > 0);
  return true;
}

// keystreamFill writes n bytes of the AES-256-CTR keystream under `key` to `out`, through this
// thread's keystream context, which holds neither the key nor any keystream once it returns.
// OpenSSL writes whole blocks only; the last partial block goes through a wiping block of its
// own. False when the cipher fails; `out` then holds nothing meaningful.
bool keystreamFill(const std::uint8_t key[kAesKeyBytes], std::uint8_t* out,
                   std::size_t n) noexcept {
#ifdef QUORVANE_FAULT_INJECTION
  if (testing::forcedCipherStatus() != kAesSuccess) return false;
#endif
  openssl::KeyedCipher ctr;
  if (!ctr.start(openssl::CipherUse::kCtrKeystream, key, kFirstCounter)) return false;
  const std::size_t whole = n / kAesBlockBytes * kAesBlockBytes;
  for (std::size_t done = 0; done < whole;) {
    const std::size_t piece = std::min(kZeroPieceBytes, whole - done);
    if (!ctr.blocks(kZeros, out + done, piece)) return false;
    done += piece;
  }
  if (whole < n) {
    SecretArray<kAesBlockBytes> last;
    if (!ctr.blocks(kZeros, last.data(), kAesBlockBytes)) return false;
    std::memcpy(out + whole, last.data(), n - whole);
  }
  return true;
}

}  // namespace

bool randomByteArray(std::uint8_t* out, std::size_t n) noexcept {
  return osFill(out, n);
}

std::int32_t securePadBytes(std::size_t n, std::uint8_t* buffer) noexcept {
  // A long pad is a keystream under a key drawn from the kernel for this pad alone: the cipher
  // is many times faster than the kernel's generator. The cipher was fetched while the library
  // was loaded, so this takes no lock of the crypto library and a fork from another thread cannot
  // strand one. Once the crypto library is gone (its exit-time clean-up has run), or should its
  // cipher fail, the kernel fills the pad: a pad never needs the cipher.
  if (n >= kKeystreamPadBytes) {
    if (openssl::ciphersAvailable()) {
      SecretArray<kAesKeyBytes> key;
      if (!osFill(key.data(), key.size())) return kPadSourceFailure;
      if (keystreamFill(key.data(), buffer, n)) return kPadSuccess;
      wipeBytes(buffer, n);
    }
  }
  return osFill(buffer, n) ? kPadSuccess : kPadSourceFailure;
}

}  // namespace quorvane::platform
