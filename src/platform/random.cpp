#include "platform/random.hpp"

#include <openssl/err.h>
#include <openssl/rand.h>
#include <sys/random.h>

#include <cerrno>
#include <climits>

#ifdef QUORVANE_FAULT_INJECTION
#include "fault_injection.hpp"
#endif

namespace quorvane::platform {
namespace {

// drbgFill fills from OpenSSL's private DRBG (per thread, seeded and reseeded from the OS),
// in pieces that fit its int count. A failure's entries on this thread's OpenSSL error queue
// are dropped, so a caller that also uses OpenSSL sees its own queue unchanged.
bool drbgFill(std::uint8_t* out, std::size_t n) noexcept {
  constexpr std::size_t kPiece = static_cast<std::size_t>(INT_MAX);
  ERR_set_mark();
  bool ok = true;
  for (std::size_t done = 0; ok && done < n; done += kPiece) {
    const std::size_t piece = n - done < kPiece ? n - done : kPiece;
    ok = RAND_priv_bytes(out + done, static_cast<int>(piece)) == 1;
  }
  ERR_pop_to_mark();
  return ok;
}

}  // namespace

bool randomByteArray(std::uint8_t* out, std::size_t n) noexcept {
  // getrandom returns at most 32 MiB per call and may be interrupted; loop until filled.
  while (n > 0) {
    const ssize_t got = getrandom(out, n, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    out += got;
    n -= static_cast<std::size_t>(got);
  }
  return true;
}

std::int32_t securePadBytes(std::size_t n, std::uint8_t* buffer) noexcept {
#ifdef QUORVANE_FAULT_INJECTION
  if (const std::int32_t forced = testing::forcedPadStatus(); forced != kPadSuccess) return forced;
#endif
  // One system call is the cheapest source for a short pad, but the kernel's generator runs at
  // a tenth of the DRBG's speed, so long pads come from the DRBG.
  const bool filled = n < kPadDrbgThreshold ? randomByteArray(buffer, n) : drbgFill(buffer, n);
  return filled ? kPadSuccess : kPadSourceFailure;
}

}  // namespace quorvane::platform
