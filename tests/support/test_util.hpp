// Small helpers shared by the tests.
#ifndef QUORVANE_TESTS_TEST_UTIL_HPP
#define QUORVANE_TESTS_TEST_UTIL_HPP

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace quorvane::test {

// fromHex turns lowercase or uppercase hex digits into the bytes they spell ("-" is empty).
inline std::string fromHex(std::string_view hex) {
  if (hex == "-") return {};
  std::string out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    out.push_back(static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  }
  return out;
}

// toHex spells bytes as lowercase hex digits.
inline std::string toHex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (const unsigned char c : bytes) {
    out.push_back(kDigits[c >> 4]);
    out.push_back(kDigits[c & 0x0F]);
  }
  return out;
}

// captureStdout runs `f` and returns its result with everything written to standard output
// meanwhile, file descriptor writes included.
template <class F>
auto captureStdout(F&& f) {
  ::testing::internal::CaptureStdout();
  auto result = std::forward<F>(f)();
  std::string printed = ::testing::internal::GetCapturedStdout();
  return std::make_pair(std::move(result), std::move(printed));
}

}  // namespace quorvane::test

#endif  // QUORVANE_TESTS_TEST_UTIL_HPP
