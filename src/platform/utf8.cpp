#include "platform/utf8.hpp"

#include <unicode/utf8.h>

#include <cstring>

namespace quorvane::platform {
namespace {

constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

// asciiPrefix returns how many leading bytes are ASCII, checked eight at a time.
std::size_t asciiPrefix(const std::uint8_t* s, std::size_t n) noexcept {
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, s + i, sizeof word);
    if ((word & kHighBits) != 0) break;
  }
  while (i < n && s[i] < 0x80) ++i;
  return i;
}

}  // namespace

bool isAscii(ByteView bytes) noexcept {
  return asciiPrefix(bytes.data(), bytes.size()) == bytes.size();
}

bool isValidUtf8(ByteView bytes) noexcept {
  const std::uint8_t* s = bytes.data();
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  while (i < n) {
    if (s[i] < 0x80) {
      i += asciiPrefix(s + i, n - i);
      continue;
    }
    // ICU's checked decoder yields a negative value for every ill-formed sequence.
    UChar32 c;
    U8_NEXT(s, i, n, c);
    if (c < 0) return false;
  }
  return true;
}

}  // namespace quorvane::platform
