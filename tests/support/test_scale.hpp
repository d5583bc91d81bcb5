// The size of the long tests (the load test's iterations, the bad-input table's long texts)
// comes from the environment, so that a slow target, an emulator above all, can run them
// smaller: QUORVANE_TEST_SCALE is the fraction of the full size, 0 < scale <= 1.
#ifndef QUORVANE_TESTS_TEST_SCALE_HPP
#define QUORVANE_TESTS_TEST_SCALE_HPP

#include <cstddef>
#include <cstdio>
#include <cstdlib>

namespace quorvane::test {

// testScale returns QUORVANE_TEST_SCALE, or 1 when it is unset or not a number in (0, 1].
inline double testScale() noexcept {
  const char* value = std::getenv("QUORVANE_TEST_SCALE");
  if (value == nullptr) return 1.0;
  char* end = nullptr;
  const double scale = std::strtod(value, &end);
  if (end == value || *end != '\0' || !(scale > 0.0 && scale <= 1.0)) return 1.0;
  return scale;
}

// scaledSize returns `full` times the scale, rounded down to a multiple of `step` and at least
// `minimum` (itself a multiple of `step`). When that is below `full` it says so on standard
// error, so that a scaled run shows what it left out.
inline std::size_t scaledSize(const char* what, std::size_t full, std::size_t minimum,
                              std::size_t step = 1) noexcept {
  const double scale = testScale();
  std::size_t size = static_cast<std::size_t>(static_cast<double>(full) * scale) / step * step;
  if (size < minimum) size = minimum;
  if (size < full) {
    std::fprintf(stderr, "QUORVANE_TEST_SCALE=%g: %s scaled down from %zu to %zu\n", scale, what,
                 full, size);
  }
  return size;
}

}  // namespace quorvane::test

#endif  // QUORVANE_TESTS_TEST_SCALE_HPP
