// The comparison of secrets, which each backend takes from its crypto library where it has one.
#ifndef QUORVANE_PLATFORM_COMPARE_HPP
#define QUORVANE_PLATFORM_COMPARE_HPP

#include "platform/memory/bytes.hpp"

namespace quorvane::platform {

// constantTimeEqual tells whether two byte strings are equal. Only their lengths leak through
// timing, never the position of the first difference.
[[nodiscard]] bool constantTimeEqual(ByteView a, ByteView b) noexcept;

}  // namespace quorvane::platform

#endif  // QUORVANE_PLATFORM_COMPARE_HPP
