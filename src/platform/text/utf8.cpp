#include "platform/text/utf8.hpp"

#include <unicode/utf8.h>

#include <cstring>
#include <optional>

namespace quorvane::platform {
namespace {

constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

// Texts of up to this many bytes are first tested for ASCII as a whole.
constexpr std::size_t kShortBytes = 64;

std::uint64_t load64(const std::uint8_t* s) noexcept {
  std::uint64_t word;
  std::memcpy(&word, s, sizeof word);
  return word;
}

// asciiPrefix returns how many leading bytes are ASCII: 64 at a time (one test of four 16-byte
// lanes ORed together), then eight at a time.
std::size_t asciiPrefix(const std::uint8_t* s, std::size_t n) noexcept {
  using Lanes = std::uint64_t __attribute__((vector_size(16)));
  std::size_t i = 0;
  for (; i + 64 <= n; i += 64) {
    Lanes a, b, c, d;
    std::memcpy(&a, s + i, sizeof a);
    std::memcpy(&b, s + i + 16, sizeof b);
    std::memcpy(&c, s + i + 32, sizeof c);
    std::memcpy(&d, s + i + 48, sizeof d);
    const Lanes any = a | b | c | d;
    if (((any[0] | any[1]) & kHighBits) != 0) break;
  }
  for (; i + 8 <= n; i += 8) {
    if ((load64(s + i) & kHighBits) != 0) break;
  }
  while (i < n && s[i] < 0x80) ++i;
  return i;
}

// wellFormedPrefix checks the n bytes at s character by character and returns how many it found
// well-formed: all n, or, when `cut` says a character may run on past the end, those before a
// non-ASCII byte among the last three; absent at the first ill-formed sequence.
std::optional<std::size_t> wellFormedPrefix(const std::uint8_t* s, std::size_t n,
                                            bool cut) noexcept {
  std::size_t i = 0;
  while (i < n) {
    if (s[i] < 0x80) {
      i += asciiPrefix(s + i, n - i);
      continue;
    }
    if (cut && n - i < 4) return i;
    // ICU's checked decoder yields a negative value for every ill-formed sequence.
    UChar32 c;
    U8_NEXT(s, i, n, c);
    if (c < 0) return std::nullopt;
  }
  return i;
}

}  // namespace

bool isAscii(ByteView bytes) noexcept {
  return asciiPrefix(bytes.data(), bytes.size()) == bytes.size();
}

bool isValidUtf8(ByteView bytes) noexcept {
  const std::uint8_t* s = bytes.data();
  const std::size_t n = bytes.size();
  // A short ASCII text, the common case, is told by one test of all its words together (the
  // last word overlapping the one before it); only a short one, so that a long text that is not
  // ASCII is not read twice.
  if (n >= 8 && n <= kShortBytes) {
    std::uint64_t any = 0;
    for (std::size_t at = 0; at + 8 < n; at += 8) any |= load64(s + at);
    if (((any | load64(s + n - 8)) & kHighBits) == 0) return true;
  }
  return wellFormedPrefix(s, n, false).has_value();
}

bool Utf8Stream::feed(ByteView piece) noexcept {
  if (piece.empty()) return true;
  if (carried_ > 0) {
    // The waiting bytes and the piece's first three hold the character they begin.
    const std::size_t take = piece.size() < 3 ? piece.size() : 3;
    std::memcpy(carry_.data() + carried_, piece.data(), take);
    const std::size_t held = carried_ + take;
    const auto whole = wellFormedPrefix(carry_.data(), held, true);
    if (!whole) return false;
    if (*whole < carried_) {
      // Only for a piece of fewer than three bytes, all of which now waits too.
      std::memmove(carry_.data(), carry_.data() + *whole, held - *whole);
      carried_ = held - *whole;
      return true;
    }
    piece = piece.from(*whole - carried_);
    carried_ = 0;
  }
  const auto whole = wellFormedPrefix(piece.data(), piece.size(), true);
  if (!whole) return false;
  carried_ = piece.size() - *whole;
  std::memcpy(carry_.data(), piece.data() + *whole, carried_);
  return true;
}

bool Utf8Stream::finish() const noexcept {
  return carried_ == 0 || wellFormedPrefix(carry_.data(), carried_, false).has_value();
}

}  // namespace quorvane::platform
