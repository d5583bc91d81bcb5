#include "platform/random.hpp"

#include <sys/random.h>

#include <algorithm>
#include <cerrno>

#include "platform/cipher.hpp"
#include "platform/linux/openssl_handles.hpp"
#include "platform/memory/bytes.hpp"
#include "platform/memory/secret.hpp"

#ifdef QUORVANE_FAULT_INJECTION
#include "platform/fault_injection.hpp"
#endif

namespace quorvane::platform {
namespace {

// Pads of at least this many bytes come from a keystream. Below it one getrandom call for the
// whole pad costs about what one for the key plus the cipher's set-up does (measured on Linux
// 6.x, x86-64: the two cross between about 100 and 200 bytes, from run to run; at 256 the
// keystream is a fifth faster, at 1 KiB 3.6 times), and needs nothing of the crypto library.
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

// keystreamFill writes n bytes of the AES-256-CTR keystream under `key` to `out`, through a
// context of this call alone, freed (and its key schedule and last counter block wiped by the
// crypto library) before it returns. False when the cipher fails; `out` then holds nothing
// meaningful.
bool keystreamFill(const CipherImplementation& ctr, const std::uint8_t key[kAesKeyBytes],
                   std::uint8_t* out, std::size_t n) noexcept {
#ifdef QUORVANE_FAULT_INJECTION
  if (testing::forcedCipherStatus() != kAesSuccess) return false;
#endif
  const CipherCall call(ctr);
  if (call.context() == nullptr || ctr.encryptInit(call.context(), key, kAesKeyBytes, kFirstCounter,
                                                   sizeof kFirstCounter, nullptr) != 1) {
    return false;
  }
  for (std::size_t done = 0; done < n;) {
    const std::size_t piece = std::min(kZeroPieceBytes, n - done);
    std::size_t written = 0;
    if (ctr.update(call.context(), out + done, &written, piece, kZeros, piece) != 1 ||
        written != piece) {
      return false;
    }
    done += piece;
  }
  return true;
}

}  // namespace

bool randomByteArray(std::uint8_t* out, std::size_t n) noexcept {
  return osFill(out, n);
}

std::int32_t securePadBytes(std::size_t n, std::uint8_t* buffer) noexcept {
  // A long pad is a keystream under a key drawn from the kernel for this pad alone: the kernel
  // gives a few hundred MB/s, the cipher several GB/s. The cipher's handle was fetched while the
  // library was loaded, so this takes no lock of the crypto library and a fork from another
  // thread cannot strand one. Once the crypto library is gone (its exit-time clean-up has run),
  // or should its cipher fail, the kernel fills the pad: a pad never needs the cipher.
  if (n >= kKeystreamPadBytes) {
    if (const CipherImplementation* const ctr = aes256Ctr(); ctr != nullptr) {
      SecretArray<kAesKeyBytes> key;
      if (!osFill(key.data(), key.size())) return kPadSourceFailure;
      if (keystreamFill(*ctr, key.data(), buffer, n)) return kPadSuccess;
      wipeBytes(buffer, n);
    }
  }
  return osFill(buffer, n) ? kPadSuccess : kPadSourceFailure;
}

}  // namespace quorvane::platform
