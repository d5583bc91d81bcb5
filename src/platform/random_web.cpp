// The web backend's random sources: the host's Web Crypto crypto.getRandomValues, synchronous
// in browsers and in Node.js, through bindings/web's host (randomFill).
#include <emscripten.h>

#include "platform/random.hpp"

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
