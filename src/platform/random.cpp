#include "platform/random.hpp"

#include <sys/random.h>

#include <cerrno>

#ifdef QUORVANE_FAULT_INJECTION
#include "fault_injection.hpp"
#endif

namespace quorvane::platform {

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
  return randomByteArray(buffer, n) ? kPadSuccess : kPadSourceFailure;
}

}  // namespace quorvane::platform
