#include "platform/random.hpp"

#include <nettle/aes.h>
#include <nettle/ctr.h>
#include <sys/random.h>

#include <cerrno>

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

// aesBlocks is aes256_encrypt in the shape ctr_crypt calls.
void aesBlocks(const void* schedule, std::size_t n, std::uint8_t* out,
               const std::uint8_t* in) noexcept {
  aes256_encrypt(static_cast<const aes256_ctx*>(schedule), n, out, in);
}

// keystreamFill XORs over `out` an AES-256-CTR keystream under a key drawn for this call
// alone. The keystream is uniform and independent of what `out` held, so the result is too.
// nettle rather than OpenSSL: it keeps no library state, so pads still come after OpenSSL's
// exit-time clean-up.
bool keystreamFill(std::uint8_t* out, std::size_t n) noexcept {
  std::uint8_t key[AES256_KEY_SIZE];
  const ScopedWipe wipeKey(key);
  if (!osFill(key, sizeof key)) return false;
  aes256_ctx schedule;
  const ScopedWipe wipeSchedule(schedule);
  aes256_set_encrypt_key(&schedule, key);
  // The key serves one pad only, so a zero starting counter never repeats a block under it.
  std::uint8_t counter[AES_BLOCK_SIZE] = {};
  ctr_crypt(&schedule, aesBlocks, AES_BLOCK_SIZE, counter, n, out, out);
  return true;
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
