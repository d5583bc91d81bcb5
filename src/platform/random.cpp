#include "platform/random.hpp"

#include <sys/random.h>

#include <cerrno>

#include "platform/bytes.hpp"

#ifdef QUORVANE_FAULT_INJECTION
#include "platform/fault_injection.hpp"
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

}  // namespace

bool randomByteArray(std::uint8_t* out, std::size_t n) noexcept {
  return osFill(out, n);
}

std::int32_t securePadBytes(std::size_t n, std::uint8_t* buffer) noexcept {
  // Every pad, long ones included, comes from the kernel (about 330 MB/s on this kernel): a
  // keystream through a user-space cipher would be faster for long pads, but the crypto
  // library's first use takes locks and creates process-wide handles, which a fork from another
  // thread can leave held and its exit-time clean-up can free.
  return osFill(buffer, n) ? kPadSuccess : kPadSourceFailure;
}

}  // namespace quorvane::platform
