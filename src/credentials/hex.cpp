// Hex digits are computed, not looked up: a table indexed by the bytes of a salt or a client
// hash would leave their bits in the cache for a process that shares the machine. Four bytes
// go to eight digits at a time in the byte lanes of a 64-bit word, with no branch on them.
#include "credentials/hex.hpp"

#include <cstring>

namespace quorvane::credentials {
namespace {

constexpr std::uint64_t kOnes = 0x0101010101010101ULL;

// digitsOf maps eight values below 16, one per byte lane, to their lowercase digits: '0' + v,
// and 'a' - '0' - 10 more where v + 118 reaches bit 7 (v is 10 or more).
std::uint64_t digitsOf(std::uint64_t nibbles) noexcept {
  const std::uint64_t letter = ((nibbles + kOnes * 118) >> 7) & kOnes;
  return nibbles + kOnes * '0' + letter * ('a' - '0' - 10);
}

// digitOf is the same for one value below 16.
char digitOf(unsigned nibble) noexcept {
  const unsigned letter = ((nibble + 118U) >> 7) & 1U;
  return static_cast<char>(nibble + '0' + letter * ('a' - '0' - 10));
}

}  // namespace

std::string hexEncode(platform::ByteView bytes) {
  std::string out(2 * bytes.size(), '\0');
  hexWrite(bytes, out.data());
  return out;
}

void hexWrite(platform::ByteView bytes, char* o) noexcept {
  const std::uint8_t* in = bytes.data();
  std::size_t i = 0;
  for (; i + 4 <= bytes.size(); i += 4, o += 8) {
    // Byte k of the four goes to lanes 2k (high four bits) and 2k + 1 (low four bits).
    std::uint64_t v = (std::uint64_t{in[i]}) | (std::uint64_t{in[i + 1]} << 16) |
                      (std::uint64_t{in[i + 2]} << 32) | (std::uint64_t{in[i + 3]} << 48);
    v = ((v >> 4) & 0x000F000F000F000FULL) | ((v & 0x000F000F000F000FULL) << 8);
    const std::uint64_t digits = digitsOf(v);
    for (int k = 0; k < 8; ++k) o[k] = static_cast<char>(digits >> (8 * k));
  }
  for (; i < bytes.size(); ++i, o += 2) {
    o[0] = digitOf(in[i] >> 4U);
    o[1] = digitOf(in[i] & 0x0FU);
  }
}

}  // namespace quorvane::credentials
