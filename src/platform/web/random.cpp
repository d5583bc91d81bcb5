// The web backend's random sources: the host's Web Crypto crypto.getRandomValues, synchronous
// in browsers and in Node.js, through bindings/web's host (randomFill).
#include "platform/random.hpp"

#include <emscripten.h>
#include <sys/random.h>

#include <cerrno>
#include <climits>

namespace quorvane::platform {
namespace {

// getRandomValues fills at most this many bytes per call.
constexpr std::size_t kMaxDraw = 65536;

// hostRandomFill asks the host for n random bytes at `out`; 1 when they were written, 0 when the
// host's source failed (it throws, or the host has none).
// clang-format off
EM_JS(int, quorvane_host_random_fill, (std::uint8_t * out, std::size_t n), {
  try {
    return Module["quorvaneHost"].randomFill(HEAPU8.subarray(out >>> 0, (out >>> 0) + (n >>> 0)))
               ? 1
               : 0;
  } catch (error) {
    return 0;
  }
});
// clang-format on

// hostFill fills n bytes in draws the host accepts, asking it at least once so that n = 0 still
// reports whether the source works.
bool hostFill(std::uint8_t* out, std::size_t n) noexcept {
  do {
    const std::size_t draw = n < kMaxDraw ? n : kMaxDraw;
    if (quorvane_host_random_fill(out, draw) != 1) return false;
    out += draw;
    n -= draw;
  } while (n > 0);
  return true;
}

}  // namespace

bool randomByteArray(std::uint8_t* out, std::size_t n) noexcept {
  return hostFill(out, n);
}

std::int32_t securePadBytes(std::size_t n, std::uint8_t* buffer) noexcept {
  return hostFill(buffer, n) ? kPadSuccess : kPadSourceFailure;
}

}  // namespace quorvane::platform

// getrandom is declared by Emscripten's C library (sys/random.h) but not defined in it; the web
// backend defines it over the host's source, for code that asks the OS for random bytes
// directly. Returns n, or -1 with errno EIO when the host's source fails.
extern "C" ssize_t getrandom(void* buffer, std::size_t n, unsigned /*flags*/) {
  if (n > static_cast<std::size_t>(SSIZE_MAX)) n = static_cast<std::size_t>(SSIZE_MAX);
  if (!quorvane::platform::randomByteArray(static_cast<std::uint8_t*>(buffer), n)) {
    errno = EIO;
    return -1;
  }
  return static_cast<ssize_t>(n);
}
