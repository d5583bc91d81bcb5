// The aarch64 path of the Base64 codec, written by hand like the rest of it (no well-kept library
// decodes Base64 strictly and in constant time): NEON blocks of 64 characters. The interleaving
// loads and stores (vld3q, vst4q, vld4q, vst3q) take the bytes of 16 groups apart into one
// register per place in the group, so that each six-bit value is a shift and a mask away.
//
// Characters are mapped as on x86 (base64_x86.cpp), with register operations only: a value
// becomes its character by adding the offset of its range, picked by tbl from a register of the
// five offsets; a character is classed by its low and high four bits, picked by tbl from
// registers of sixteen constants (their AND is non-zero exactly outside the alphabet), and moved
// back to its value by an offset picked the same way. No load has an address computed from a byte
// or a character, and the only branches are on the number of groups.
#include "platform/text/base64_kernels.hpp"

#ifdef QUORVANE_BASE64_NEON

#include <arm_neon.h>

namespace quorvane::platform {
namespace {

constexpr std::size_t kGroupsPerBlock = 16;  // 64 characters, 48 bytes
constexpr std::size_t kBytesPerGroup = 3;
constexpr std::size_t kCharsPerGroup = 4;

// constants returns a register of sixteen bytes.
uint8x16_t constants(const std::uint8_t (&bytes)[16]) noexcept {
  return vld1q_u8(bytes);
}

// The offsets from a six-bit value to its character, indexed by the value's range: 0 for
// 'a'..'z' (26..51), 1 to 10 for the digits (52..61), 11 for '+', 12 for '/', 13 for 'A'..'Z'.
constexpr std::uint8_t kCharOffsets[16] = {'a' - 26,
                                           static_cast<std::uint8_t>('0' - 52),
                                           static_cast<std::uint8_t>('0' - 52),
                                           static_cast<std::uint8_t>('0' - 52),
                                           static_cast<std::uint8_t>('0' - 52),
                                           static_cast<std::uint8_t>('0' - 52),
                                           static_cast<std::uint8_t>('0' - 52),
                                           static_cast<std::uint8_t>('0' - 52),
                                           static_cast<std::uint8_t>('0' - 52),
                                           static_cast<std::uint8_t>('0' - 52),
                                           static_cast<std::uint8_t>('0' - 52),
                                           static_cast<std::uint8_t>('+' - 62),
                                           static_cast<std::uint8_t>('/' - 63),
                                           'A',
                                           0,
                                           0};
// The classes of a character's low and high four bits: their AND is zero exactly for the
// characters of the alphabet.
constexpr std::uint8_t kLowClasses[16] = {0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11,
                                          0x11, 0x11, 0x13, 0x1A, 0x1B, 0x1B, 0x1B, 0x1A};
constexpr std::uint8_t kHighClasses[16] = {0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08,
                                           0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10};
// The offsets from a character back to its value, indexed by its high four bits, one less for
// '/' (which shares them with '+'): '/' +16, '+' +19, digits +4, 'A'..'Z' -65, 'a'..'z' -71.
constexpr std::uint8_t kValueOffsets[16] = {0,
                                            16,
                                            19,
                                            4,
                                            static_cast<std::uint8_t>(-65),
                                            static_cast<std::uint8_t>(-65),
                                            static_cast<std::uint8_t>(-71),
                                            static_cast<std::uint8_t>(-71),
                                            0,
                                            0,
                                            0,
                                            0,
                                            0,
                                            0,
                                            0,
                                            0};

// charsOf maps sixteen six-bit values to their characters.
uint8x16_t charsOf(uint8x16_t values, uint8x16_t offsets) noexcept {
  uint8x16_t range = vqsubq_u8(values, vdupq_n_u8(51));
  range = vorrq_u8(range, vandq_u8(vcltq_u8(values, vdupq_n_u8(26)), vdupq_n_u8(13)));
  return vaddq_u8(values, vqtbl1q_u8(offsets, range));
}

std::size_t encodeBlocks(const std::uint8_t* in, std::size_t groups, char* out) noexcept {
  const uint8x16_t offsets = constants(kCharOffsets);
  const uint8x16_t six = vdupq_n_u8(0x3F);
  std::size_t done = 0;
  for (; groups - done >= kGroupsPerBlock; done += kGroupsPerBlock) {
    const uint8x16x3_t bytes = vld3q_u8(in + kBytesPerGroup * done);
    uint8x16x4_t chars;
    chars.val[0] = charsOf(vshrq_n_u8(bytes.val[0], 2), offsets);
    chars.val[1] = charsOf(
        vandq_u8(vorrq_u8(vshlq_n_u8(bytes.val[0], 4), vshrq_n_u8(bytes.val[1], 4)), six), offsets);
    chars.val[2] = charsOf(
        vandq_u8(vorrq_u8(vshlq_n_u8(bytes.val[1], 2), vshrq_n_u8(bytes.val[2], 6)), six), offsets);
    chars.val[3] = charsOf(vandq_u8(bytes.val[2], six), offsets);
    vst4q_u8(reinterpret_cast<std::uint8_t*>(out + kCharsPerGroup * done), chars);
  }
  return done;
}

// Classes holds the registers that decoding picks from.
struct Classes {
  uint8x16_t low;
  uint8x16_t high;
  uint8x16_t offsets;
};

// valuesOf maps sixteen characters to their six-bit values and ORs into `bad` a non-zero lane
// for each character outside the alphabet.
uint8x16_t valuesOf(uint8x16_t chars, const Classes& classes, uint8x16_t& bad) noexcept {
  const uint8x16_t high = vshrq_n_u8(chars, 4);
  const uint8x16_t low = vandq_u8(chars, vdupq_n_u8(0x0F));
  bad = vorrq_u8(bad, vandq_u8(vqtbl1q_u8(classes.low, low), vqtbl1q_u8(classes.high, high)));
  const uint8x16_t slash = vceqq_u8(chars, vdupq_n_u8('/'));
  return vaddq_u8(chars, vqtbl1q_u8(classes.offsets, vaddq_u8(high, slash)));
}

// decodeBlocks decodes the blocks of 16 groups before the padded last one; the portable code
// decodes the rest.
std::size_t decodeBlocks(const unsigned char* in, std::size_t groups, std::size_t padding,
                         std::uint8_t* out, std::uint64_t& reported) noexcept {
  const std::size_t full = groups - (padding > 0 ? 1 : 0);
  const Classes classes{constants(kLowClasses), constants(kHighClasses), constants(kValueOffsets)};
  uint8x16_t bad = vdupq_n_u8(0);
  std::size_t done = 0;
  for (; full - done >= kGroupsPerBlock; done += kGroupsPerBlock) {
    const uint8x16x4_t chars = vld4q_u8(in + kCharsPerGroup * done);
    const uint8x16_t a = valuesOf(chars.val[0], classes, bad);
    const uint8x16_t b = valuesOf(chars.val[1], classes, bad);
    const uint8x16_t c = valuesOf(chars.val[2], classes, bad);
    const uint8x16_t d = valuesOf(chars.val[3], classes, bad);
    uint8x16x3_t bytes;
    bytes.val[0] = vorrq_u8(vshlq_n_u8(a, 2), vshrq_n_u8(b, 4));
    bytes.val[1] = vorrq_u8(vshlq_n_u8(b, 4), vshrq_n_u8(c, 2));
    bytes.val[2] = vorrq_u8(vshlq_n_u8(c, 6), d);
    vst3q_u8(out + kBytesPerGroup * done, bytes);
  }
  const uint64x2_t words = vreinterpretq_u64_u8(bad);
  reported |= vgetq_lane_u64(words, 0) | vgetq_lane_u64(words, 1);
  return done;
}

}  // namespace

const Base64Kernels kBase64Neon{Base64Path::kNeon, kGroupsPerBlock, kGroupsPerBlock,
                                encodeBlocks,      decodeBlocks,    nullptr};

}  // namespace quorvane::platform

#endif  // QUORVANE_BASE64_NEON
