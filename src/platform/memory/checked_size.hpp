// Length arithmetic that cannot wrap. On a 32-bit target the length of a text's envelope
// exceeds size_t long before the text itself does (4 * ceil(2n / 3) for a one-time-pad envelope
// of n bytes, past 1.5 GiB), and a wrapped length would size a buffer shorter than what is
// written into it. Each length is therefore computed here, and absent when it does not fit.
#ifndef QUORVANE_PLATFORM_MEMORY_CHECKED_SIZE_HPP
#define QUORVANE_PLATFORM_MEMORY_CHECKED_SIZE_HPP

#include <cstddef>
#include <cstdint>
#include <optional>

namespace quorvane::platform {

// checkedSum returns the sum of the lengths, or absent when it exceeds SIZE_MAX.
template <class... Rest>
[[nodiscard]] constexpr std::optional<std::size_t> checkedSum(std::size_t first,
                                                              Rest... rest) noexcept {
  std::size_t total = first;
  for (const std::size_t n : {static_cast<std::size_t>(rest)...}) {
    if (n > SIZE_MAX - total) return std::nullopt;
    total += n;
  }
  return total;
}

// checkedProduct returns a * b, or absent when it exceeds SIZE_MAX.
[[nodiscard]] constexpr std::optional<std::size_t> checkedProduct(std::size_t a,
                                                                  std::size_t b) noexcept {
  if (a != 0 && b > SIZE_MAX / a) return std::nullopt;
  return a * b;
}

}  // namespace quorvane::platform

#endif  // QUORVANE_PLATFORM_MEMORY_CHECKED_SIZE_HPP
