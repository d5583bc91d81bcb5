#include "platform/random.hpp"

#include <openssl/err.h>
#include <sys/random.h>

#include <cerrno>
#include <climits>

#include "platform/openssl_handles.hpp"
#include "platform/secret_buffer.hpp"

#ifdef QUORVANE_FAULT_INJECTION
#include "fault_injection.hpp"
#endif

namespace quorvane::platform {
namespace {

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

// keystreamFill encrypts `out` in place under AES-256-CTR with a key drawn for this call alone:
// the keystream is uniform and independent of what `out` held, so the result is too. The key
// and the cipher context (its key schedule) are wiped before the call returns. Where the cipher
// cannot run (OpenSSL's exit-time clean-up has run, or memory is short) the pad comes from the
// OS directly, which is slower and as good.
bool keystreamFill(std::uint8_t* out, std::size_t n) noexcept {
  const EVP_CIPHER* const aesCtr = aes256CtrAlgorithm();
  if (aesCtr == nullptr) return osFill(out, n);
  std::uint8_t key[32];
  const ScopedWipe wipeKey(key);
  if (!osFill(key, sizeof key)) return false;
  // The key serves one pad only, so a zero starting counter never repeats a block under it.
  const std::uint8_t counter[16] = {};
  ERR_set_mark();
  const CipherContext ctx(EVP_CIPHER_CTX_new());
  bool ok = ctx != nullptr && EVP_EncryptInit_ex2(ctx.get(), aesCtr, key, counter, nullptr) == 1;
  constexpr std::size_t kPiece = static_cast<std::size_t>(INT_MAX) / 16 * 16;
  for (std::size_t done = 0; ok && done < n; done += kPiece) {
    const int piece = static_cast<int>(n - done < kPiece ? n - done : kPiece);
    int written = 0;
    ok = EVP_EncryptUpdate(ctx.get(), out + done, &written, out + done, piece) == 1 &&
         written == piece;
  }
  ERR_pop_to_mark();
  return ok || osFill(out, n);
}

}  // namespace

bool randomByteArray(std::uint8_t* out, std::size_t n) noexcept {
  return osFill(out, n);
}

std::int32_t securePadBytes(std::size_t n, std::uint8_t* buffer) noexcept {
  // getrandom runs at about 330 MB/s here, the keystream at ten times that; below the
  // threshold one getrandom call costs less than the keystream's key schedule and key draw.
  const bool filled = n < kPadKeystreamThreshold ? osFill(buffer, n) : keystreamFill(buffer, n);
  return filled ? kPadSuccess : kPadSourceFailure;
}

}  // namespace quorvane::platform
