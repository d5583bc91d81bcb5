// The web backend's comparison of secrets: no crypto library is linked, so the differences are
// OR-accumulated here, every byte looked at whatever the others hold.
#include "platform/compare.hpp"

namespace quorvane::platform {

bool constantTimeEqual(ByteView a, ByteView b) noexcept {
  if (a.size() != b.size()) return false;
  unsigned difference = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    difference |= static_cast<unsigned>(a.data()[i] ^ b.data()[i]);
    // The empty asm hides the running value from the optimiser, so that the loop cannot stop
    // at the first difference.
    __asm__ __volatile__("" : "+r"(difference));
  }
  return difference == 0;
}

}  // namespace quorvane::platform
