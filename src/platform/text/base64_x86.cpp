// The x86-64 paths of the Base64 codec, written by hand like the rest of it (no well-kept library
// decodes Base64 strictly and in constant time): SSSE3 blocks of 16 characters and AVX2 blocks of
// 32, each compiled for its instruction set through a target attribute on its functions (the rest
// of the library, and every inline function this file shares with it, keeps the baseline), and
// called only when the CPU reports that set (base64.cpp).
//
// Characters are mapped the way the portable code does it, with register operations only: the
// six-bit values are cut out of the bytes with a shuffle and two multiplications, and each one
// becomes its character by adding the offset of its range of the alphabet, picked by pshufb from
// a vector of the five offsets with an index computed from the value by a saturating
// subtraction less a comparison's mask. Decoding picks, again by pshufb from vectors of sixteen
// constants, in the SSSE3 blocks a class for each character's low and high four bits (their OR
// has every bit set exactly inside the alphabet) and the offset back to its value; in the AVX2
// blocks an index for each character's low and high four bits, and by their sum the offset that
// takes the character to its value, chosen so that every character outside the alphabet lands on
// a value of 64 or more (two operations fewer per block, but a chain one shuffle longer, which
// costs more than it saves on the short texts the SSSE3 blocks take on every CPU). No load has an
// address computed from a byte or a character, and the only branches are on the number of groups;
// what is invalid clears bits of one vector (SSSE3) or sets the two high bits of a byte of one
// (AVX2), which is reported to the caller, which judges once per call.
#include "platform/text/base64_kernels.hpp"

#ifdef QUORVANE_BASE64_X86

#include <immintrin.h>

#include <cstring>

#define QUORVANE_SSSE3 __attribute__((target("ssse3")))
#define QUORVANE_AVX2 __attribute__((target("avx2")))

namespace quorvane::platform {
namespace {

constexpr std::size_t kGroupsPerBlock = 4;  // 16 characters, 12 bytes
constexpr std::size_t kGroupsPerWide = 8;   // 32 characters, 24 bytes
constexpr std::size_t kBytesPerGroup = 3;
constexpr std::size_t kCharsPerGroup = 4;

// Per 16 bytes of input (or per 128-bit lane): bytes b1 b0 b2 b1 of each group of three, so
// that each 32-bit lane holds one group's 24 bits, twice over where the multiplications need them.
#define QUORVANE_SPLIT_GROUPS 1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10
// The offsets from a six-bit value to its character, indexed by the value's range: 0 for
// 'A'..'Z' (0..25), 1 for 'a'..'z' (26..51), 2 to 11 for the digits (52..61), 12 for '+', 13 for
// '/'.
#define QUORVANE_CHAR_OFFSETS                                                                    \
  'A', 'a' - 26, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, \
      '0' - 52, '0' - 52, '+' - 62, '/' - 63, 0, 0
// The classes of a character's low and high four bits: their OR has every bit set exactly for the
// characters of the alphabet (bit 0x10 is clear for every high half outside 0x20..0x7F, and each
// low class clears the bits of the ranges where that low half is not valid). The low class is
// picked with the character itself as the index, so that a character from 0x80 up, for which
// pshufb gives zero, is refused too.
#define QUORVANE_LOW_CLASSES                                                                 \
  -0x16, -0x12, -0x12, -0x12, -0x12, -0x12, -0x12, -0x12, -0x12, -0x12, -0x14, -0x1B, -0x1C, \
      -0x1C, -0x1C, -0x1B
#define QUORVANE_HIGH_CLASSES                                                                \
  -0x11, -0x11, -0x02, -0x03, -0x05, -0x09, -0x05, -0x09, -0x11, -0x11, -0x11, -0x11, -0x11, \
      -0x11, -0x11, -0x11
// The offsets from a character back to its value, indexed by its high four bits, one less for
// '/' (which shares them with '+'): '/' +16, '+' +19, digits +4, 'A'..'Z' -65, 'a'..'z' -71.
#define QUORVANE_VALUE_OFFSETS 0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0
// The AVX2 blocks pick instead a character's offset to its value by the sum of two indexes, one
// from its low four bits and one from its high four, and the offsets are such that the character
// plus its offset is its value (0..63) for each of the 64 characters of the alphabet and 64 or more
// (as a byte) for each of the other 192: the tests check all 256. The low index is picked with the
// character itself as the index, so that a character from 0x80 up, for which pshufb gives zero,
// takes the high index 0x80 alone, which picks the offset zero and leaves it at 0x80 or more. The
// sum stays below 0x80 for the others; pshufb reads its low four bits.
#define QUORVANE_LOW_INDEX 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 13, 5, 3, 3, 3, 11
#define QUORVANE_HIGH_INDEX 0, 0, 1, 2, 0, 3, 4, 7, -128, -128, -128, -128, -128, -128, -128, -128
#define QUORVANE_INDEXED_OFFSETS \
  -65, -71, 4, -65, -71, -65, 19, -71, -128, -71, 4, -65, 16, -65, -128, -71
// The bits of a byte that are set in a value of 64 or more, and in no value of the alphabet.
constexpr std::uint64_t kOutsideBits = 0xC0C0C0C0C0C0C0C0ULL;
// The three bytes of each 32-bit lane after the values are joined, highest first; the last
// four lanes are zero.
#define QUORVANE_JOIN_BYTES 2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1

// ---- SSSE3: 16 characters at a time ----

// sixBitValues returns, in the byte lanes, the four six-bit values of the group in each 32-bit
// lane of `split` (laid out by QUORVANE_SPLIT_GROUPS), the highest first.
QUORVANE_SSSE3 __m128i sixBitValues(__m128i split) noexcept {
  // Values 0 and 2 of each group: shifted right by 10 and 6 within their 16-bit halves (a
  // high multiplication); values 1 and 3: shifted left by 4 and 8 (a low one).
  const __m128i first =
      _mm_mulhi_epu16(_mm_and_si128(split, _mm_set1_epi32(0x0FC0FC00)), _mm_set1_epi32(0x04000040));
  const __m128i second =
      _mm_mullo_epi16(_mm_and_si128(split, _mm_set1_epi32(0x003F03F0)), _mm_set1_epi32(0x01000010));
  return _mm_or_si128(first, second);
}

// charsOf maps sixteen six-bit values to their characters.
QUORVANE_SSSE3 __m128i charsOf(__m128i values) noexcept {
  // The range index: 0..12 from the saturating subtraction (1..12 for 52..63), plus one (the
  // comparison's all-ones subtracted) for the values above 25.
  const __m128i range = _mm_sub_epi8(_mm_subs_epu8(values, _mm_set1_epi8(51)),
                                     _mm_cmpgt_epi8(values, _mm_set1_epi8(25)));
  const __m128i offsets = _mm_setr_epi8(QUORVANE_CHAR_OFFSETS);
  return _mm_add_epi8(values, _mm_shuffle_epi8(offsets, range));
}

// encodeBlock writes the 16 characters of the 12 bytes at `in`, of which 16 are read.
QUORVANE_SSSE3 void encodeBlock(const std::uint8_t* in, char* out) noexcept {
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
  const __m128i split = _mm_shuffle_epi8(bytes, _mm_setr_epi8(QUORVANE_SPLIT_GROUPS));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), charsOf(sixBitValues(split)));
}

// encodeGroup writes the four characters of one group of three bytes.
QUORVANE_SSSE3 void encodeGroup(const std::uint8_t in[3], char out[4]) noexcept {
  const std::uint32_t bits = in[0] | (std::uint32_t{in[1]} << 8) | (std::uint32_t{in[2]} << 16);
  const __m128i split = _mm_shuffle_epi8(_mm_cvtsi32_si128(static_cast<int>(bits)),
                                         _mm_setr_epi8(QUORVANE_SPLIT_GROUPS));
  const auto chars = static_cast<std::uint32_t>(_mm_cvtsi128_si32(charsOf(sixBitValues(split))));
  std::memcpy(out, &chars, sizeof chars);
}

// encodeBlockBefore is encodeBlock for the 12 bytes that end at `end`, of which it reads the 16
// that end there, so that the last block of a text reads nothing beyond it.
QUORVANE_SSSE3 void encodeBlockBefore(const std::uint8_t* end, char* out) noexcept {
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(end - 16));
  const __m128i split = _mm_shuffle_epi8(
      bytes, _mm_setr_epi8(5, 4, 6, 5, 8, 7, 9, 8, 11, 10, 12, 11, 14, 13, 15, 14));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), charsOf(sixBitValues(split)));
}

// valuesOf maps sixteen characters to their six-bit values and clears in `good` a bit of each
// lane whose character is outside the alphabet.
QUORVANE_SSSE3 __m128i valuesOf(__m128i chars, __m128i& good) noexcept {
  const __m128i high = _mm_and_si128(_mm_srli_epi32(chars, 4), _mm_set1_epi8(0x0F));
  const __m128i lowClass = _mm_shuffle_epi8(_mm_setr_epi8(QUORVANE_LOW_CLASSES), chars);
  const __m128i highClass = _mm_shuffle_epi8(_mm_setr_epi8(QUORVANE_HIGH_CLASSES), high);
  good = _mm_and_si128(good, _mm_or_si128(lowClass, highClass));
  const __m128i slash = _mm_cmpeq_epi8(chars, _mm_set1_epi8('/'));
  const __m128i offset =
      _mm_shuffle_epi8(_mm_setr_epi8(QUORVANE_VALUE_OFFSETS), _mm_add_epi8(slash, high));
  return _mm_add_epi8(chars, offset);
}

// joinValues packs the four six-bit values of each 32-bit lane into the lane's first three
// bytes, the highest first, and those twelve bytes to the front.
QUORVANE_SSSE3 __m128i joinValues(__m128i values) noexcept {
  const __m128i pairs = _mm_maddubs_epi16(values, _mm_set1_epi32(0x01400140));
  const __m128i groups = _mm_madd_epi16(pairs, _mm_set1_epi32(0x00011000));
  return _mm_shuffle_epi8(groups, _mm_setr_epi8(QUORVANE_JOIN_BYTES));
}

// decodeBlock decodes 16 characters into the first 12 bytes of the result, the others zero.
QUORVANE_SSSE3 __m128i decodeBlock(__m128i chars, __m128i& good) noexcept {
  return joinValues(valuesOf(chars, good));
}

QUORVANE_SSSE3 __m128i loadBlock(const unsigned char* in) noexcept {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
}

// lanesFrom returns all ones in the byte lanes from `first` on (0 <= first <= 16), else zero.
QUORVANE_SSSE3 __m128i lanesFrom(std::size_t first) noexcept {
  const __m128i index = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  return _mm_cmpgt_epi8(index, _mm_set1_epi8(static_cast<char>(first - 1)));
}

// decodeLastBlock decodes the last four groups, the last `padding` characters of which are "="
// (they read as 'A', of value zero), into the 12 - padding bytes at `out`, and reports as well
// any set bit of the bytes the "=" stand for (the canonical form has none).
QUORVANE_SSSE3 void decodeLastBlock(const unsigned char* in, std::size_t padding, std::uint8_t* out,
                                    __m128i& good) noexcept {
  const __m128i pads = lanesFrom(16 - padding);
  const __m128i chars =
      _mm_or_si128(_mm_andnot_si128(pads, loadBlock(in)), _mm_and_si128(pads, _mm_set1_epi8('A')));
  const __m128i bytes = decodeBlock(chars, good);
  good = _mm_andnot_si128(
      _mm_andnot_si128(lanesFrom(12), _mm_and_si128(bytes, lanesFrom(12 - padding))), good);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out), bytes);
  // The four bytes that end at 12 - padding; the padding is public.
  const __m128i last = padding == 0   ? _mm_srli_si128(bytes, 8)
                       : padding == 1 ? _mm_srli_si128(bytes, 7)
                                      : _mm_srli_si128(bytes, 6);
  const auto word = static_cast<std::uint32_t>(_mm_cvtsi128_si32(last));
  std::memcpy(out + 8 - padding, &word, sizeof word);
}

// storeBlock writes the 12 bytes of a decoded block alone.
QUORVANE_SSSE3 void storeBlock(__m128i bytes, std::uint8_t* out) noexcept {
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out), bytes);
  const auto last = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(bytes, 8)));
  std::memcpy(out + 8, &last, sizeof last);
}

// report ORs into the caller's word the bits that `good` has clear.
QUORVANE_SSSE3 void report(__m128i good, std::uint64_t& out) noexcept {
  std::uint64_t words[2];
  std::memcpy(words, &good, sizeof words);
  out |= ~words[0] | ~words[1];
}

// encodeFrom encodes groups `done` to `groups` - 1 of the text at `in`, at least six groups long
// in all: blocks while the input has the four bytes to spare that a block's load reads beyond its
// twelve, then the last four groups (and the four before them, if five are left) by blocks read
// back from where they end, overlapping what came before (the characters written twice are the
// same).
QUORVANE_SSSE3 std::size_t encodeFrom(const std::uint8_t* in, std::size_t done, std::size_t groups,
                                      char* out) noexcept {
  for (; groups - done >= kGroupsPerBlock + 2; done += kGroupsPerBlock) {
    encodeBlock(in + kBytesPerGroup * done, out + kCharsPerGroup * done);
  }
  if (groups - done > kGroupsPerBlock) {
    encodeBlockBefore(in + kBytesPerGroup * (done + kGroupsPerBlock), out + kCharsPerGroup * done);
  }
  const std::size_t last = groups - kGroupsPerBlock;
  encodeBlockBefore(in + kBytesPerGroup * groups, out + kCharsPerGroup * last);
  return groups;
}

// encodeBlocks encodes every group of a text of at least six.
QUORVANE_SSSE3 std::size_t encodeBlocks(const std::uint8_t* in, std::size_t groups,
                                        char* out) noexcept {
  return encodeFrom(in, 0, groups, out);
}

// decodeBlocks decodes the whole text of `groups` groups (at least four), the last of which
// holds `padding` "=": blocks stored whole (12 bytes and 4 zeros that the next block overwrites)
// while the output has room for them, then one stored alone if more than four groups are left,
// then the last four groups, overlapping the block before them.
QUORVANE_SSSE3 std::size_t decodeBlocks(const unsigned char* in, std::size_t groups,
                                        std::size_t padding, std::uint8_t* out,
                                        std::uint64_t& reported) noexcept {
  __m128i good = _mm_set1_epi8(-1);
  std::size_t done = 0;
  for (; groups - done >= kGroupsPerBlock + 2; done += kGroupsPerBlock) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + kBytesPerGroup * done),
                     decodeBlock(loadBlock(in + kCharsPerGroup * done), good));
  }
  if (groups - done > kGroupsPerBlock) {
    storeBlock(decodeBlock(loadBlock(in + kCharsPerGroup * done), good),
               out + kBytesPerGroup * done);
  }
  const std::size_t last = groups - kGroupsPerBlock;
  decodeLastBlock(in + kCharsPerGroup * last, padding, out + kBytesPerGroup * last, good);
  report(good, reported);
  return groups;
}

// ---- AVX2: 32 characters at a time, then 16 ----

QUORVANE_AVX2 __m256i sixBitValues(__m256i split) noexcept {
  const __m256i first = _mm256_mulhi_epu16(_mm256_and_si256(split, _mm256_set1_epi32(0x0FC0FC00)),
                                           _mm256_set1_epi32(0x04000040));
  const __m256i second = _mm256_mullo_epi16(_mm256_and_si256(split, _mm256_set1_epi32(0x003F03F0)),
                                            _mm256_set1_epi32(0x01000010));
  return _mm256_or_si256(first, second);
}

QUORVANE_AVX2 __m256i charsOf(__m256i values) noexcept {
  const __m256i range = _mm256_sub_epi8(_mm256_subs_epu8(values, _mm256_set1_epi8(51)),
                                        _mm256_cmpgt_epi8(values, _mm256_set1_epi8(25)));
  const __m256i offsets = _mm256_setr_epi8(QUORVANE_CHAR_OFFSETS, QUORVANE_CHAR_OFFSETS);
  return _mm256_add_epi8(values, _mm256_shuffle_epi8(offsets, range));
}

// encodeWide writes the 32 characters of the 24 bytes at `in`, of which 28 are read: twelve
// bytes into each 128-bit lane.
QUORVANE_AVX2 void encodeWide(const std::uint8_t* in, char* out) noexcept {
  const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
  const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 12));
  const __m256i bytes = _mm256_inserti128_si256(_mm256_castsi128_si256(first), second, 1);
  const __m256i split =
      _mm256_shuffle_epi8(bytes, _mm256_setr_epi8(QUORVANE_SPLIT_GROUPS, QUORVANE_SPLIT_GROUPS));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), charsOf(sixBitValues(split)));
}

// encodeWideAfter is encodeWide for a block that has four bytes of the text before it: one load
// of the 32 bytes from there puts the first twelve bytes at the top of the low lane and the next
// twelve at the bottom of the high one.
QUORVANE_AVX2 void encodeWideAfter(const std::uint8_t* in, char* out) noexcept {
  const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in - 4));
  const __m256i split =
      _mm256_shuffle_epi8(bytes, _mm256_setr_epi8(5, 4, 6, 5, 8, 7, 9, 8, 11, 10, 12, 11, 14, 13,
                                                  15, 14, QUORVANE_SPLIT_GROUPS));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), charsOf(sixBitValues(split)));
}

QUORVANE_AVX2 __m256i valuesOf(__m256i chars, __m256i& seen) noexcept {
  const __m256i high = _mm256_and_si256(_mm256_srli_epi32(chars, 4), _mm256_set1_epi8(0x0F));
  const __m256i index = _mm256_add_epi8(
      _mm256_shuffle_epi8(_mm256_setr_epi8(QUORVANE_LOW_INDEX, QUORVANE_LOW_INDEX), chars),
      _mm256_shuffle_epi8(_mm256_setr_epi8(QUORVANE_HIGH_INDEX, QUORVANE_HIGH_INDEX), high));
  const __m256i values = _mm256_add_epi8(
      chars, _mm256_shuffle_epi8(
                 _mm256_setr_epi8(QUORVANE_INDEXED_OFFSETS, QUORVANE_INDEXED_OFFSETS), index));
  seen = _mm256_or_si256(seen, values);
  return values;
}

// decodeWide decodes 32 characters into the first 24 bytes of the result, the others zero.
QUORVANE_AVX2 __m256i decodeWide(__m256i chars, __m256i& seen) noexcept {
  const __m256i values = valuesOf(chars, seen);
  const __m256i pairs = _mm256_maddubs_epi16(values, _mm256_set1_epi32(0x01400140));
  const __m256i groups = _mm256_madd_epi16(pairs, _mm256_set1_epi32(0x00011000));
  const __m256i lanes =
      _mm256_shuffle_epi8(groups, _mm256_setr_epi8(QUORVANE_JOIN_BYTES, QUORVANE_JOIN_BYTES));
  // The twelve bytes of each lane side by side; the last two 32-bit lanes are zero.
  return _mm256_permutevar8x32_epi32(lanes, _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7));
}

// encodeWideBefore is encodeWide for the 24 bytes that end at `end`, of which it reads the 24
// and nothing beyond: the low lane from their start, the high lane the 16 bytes that end there.
QUORVANE_AVX2 void encodeWideBefore(const std::uint8_t* end, char* out) noexcept {
  const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(end - 24));
  const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(end - 16));
  const __m256i bytes = _mm256_inserti128_si256(_mm256_castsi128_si256(first), second, 1);
  const __m256i split =
      _mm256_shuffle_epi8(bytes, _mm256_setr_epi8(QUORVANE_SPLIT_GROUPS, 5, 4, 6, 5, 8, 7, 9, 8, 11,
                                                  10, 12, 11, 14, 13, 15, 14));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), charsOf(sixBitValues(split)));
}

// encodeWideBlocks encodes every group of a text of at least six: below ten as encodeBlocks
// does, else by wide blocks while the input has the four bytes to spare that a block's load
// reads beyond its 24, then the last eight groups by a wide block read back from where they end
// (and, if nine are left, the first four of them by a block before it), overlapping what came
// before (the characters written twice are the same).
QUORVANE_AVX2 std::size_t encodeWideBlocks(const std::uint8_t* in, std::size_t groups,
                                           char* out) noexcept {
  // A wide block reads up to 28 bytes from its start: ten groups must remain.
  if (groups < kGroupsPerWide + 2) return encodeFrom(in, 0, groups, out);
  encodeWide(in, out);
  std::size_t done = kGroupsPerWide;
  for (; groups - done >= kGroupsPerWide + 2; done += kGroupsPerWide) {
    encodeWideAfter(in + kBytesPerGroup * done, out + kCharsPerGroup * done);
  }
  if (groups - done > kGroupsPerWide) {
    encodeBlock(in + kBytesPerGroup * done, out + kCharsPerGroup * done);
  }
  encodeWideBefore(in + kBytesPerGroup * groups, out + kCharsPerGroup * (groups - kGroupsPerWide));
  return groups;
}

QUORVANE_AVX2 __m256i loadWide(const unsigned char* in) noexcept {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
}

// wideLanesFrom returns all ones in the byte lanes from `first` on (0 <= first <= 32), else zero.
QUORVANE_AVX2 __m256i wideLanesFrom(std::size_t first) noexcept {
  const __m256i index =
      _mm256_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21,
                       22, 23, 24, 25, 26, 27, 28, 29, 30, 31);
  return _mm256_cmpgt_epi8(index, _mm256_set1_epi8(static_cast<char>(first - 1)));
}

// storeWide writes the 24 bytes of a decoded wide block alone.
QUORVANE_AVX2 void storeWide(__m256i bytes, std::uint8_t* out) noexcept {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(bytes));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 16), _mm256_extracti128_si256(bytes, 1));
}

// decodeLastWide is decodeLastBlock for the last eight groups and their 24 - padding bytes.
QUORVANE_AVX2 void decodeLastWide(const unsigned char* in, std::size_t padding, std::uint8_t* out,
                                  __m256i& seen) noexcept {
  const __m256i chars =
      _mm256_blendv_epi8(loadWide(in), _mm256_set1_epi8('A'), wideLanesFrom(32 - padding));
  const __m256i bytes = decodeWide(chars, seen);
  const __m256i unused =
      _mm256_andnot_si256(wideLanesFrom(24), _mm256_and_si256(bytes, wideLanesFrom(24 - padding)));
  seen = _mm256_or_si256(seen, _mm256_xor_si256(_mm256_cmpeq_epi8(unused, _mm256_setzero_si256()),
                                                _mm256_set1_epi8(-1)));
  const __m128i low = _mm256_castsi256_si128(bytes);
  const __m128i high = _mm256_extracti128_si256(bytes, 1);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), low);
  // The eight bytes that end at 24 - padding; the padding is public.
  const __m128i last = padding == 0   ? high
                       : padding == 1 ? _mm_alignr_epi8(high, low, 15)
                                      : _mm_alignr_epi8(high, low, 14);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 16 - padding), last);
}

// decodeWideBlocks decodes the whole text as decodeBlocks does, in wide blocks (two at a time
// while there are enough), when it has at least eight groups.
QUORVANE_AVX2 std::size_t decodeWideBlocks(const unsigned char* in, std::size_t groups,
                                           std::size_t padding, std::uint8_t* out,
                                           std::uint64_t& reported) noexcept {
  if (groups < kGroupsPerWide) return decodeBlocks(in, groups, padding, out, reported);
  __m256i seen = _mm256_setzero_si256();
  std::size_t done = 0;
  // A wide block stored whole writes 32 bytes: twelve groups must remain (the last may stand
  // for one byte).
  for (; groups - done >= 2 * kGroupsPerWide + 4; done += 2 * kGroupsPerWide) {
    const __m256i first = decodeWide(loadWide(in + kCharsPerGroup * done), seen);
    const __m256i second =
        decodeWide(loadWide(in + kCharsPerGroup * (done + kGroupsPerWide)), seen);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + kBytesPerGroup * done), first);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + kBytesPerGroup * (done + kGroupsPerWide)),
                        second);
  }
  for (; groups - done >= kGroupsPerWide + 4; done += kGroupsPerWide) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + kBytesPerGroup * done),
                        decodeWide(loadWide(in + kCharsPerGroup * done), seen));
  }
  if (groups - done > kGroupsPerWide) {
    storeWide(decodeWide(loadWide(in + kCharsPerGroup * done), seen), out + kBytesPerGroup * done);
  }
  const std::size_t last = groups - kGroupsPerWide;
  decodeLastWide(in + kCharsPerGroup * last, padding, out + kBytesPerGroup * last, seen);
  std::uint64_t words[4];
  std::memcpy(words, &seen, sizeof words);
  reported |= (words[0] | words[1] | words[2] | words[3]) & kOutsideBits;
  return groups;
}

}  // namespace

const Base64Kernels kBase64Ssse3{Base64Path::kSsse3, kGroupsPerBlock + 2, kGroupsPerBlock,
                                 encodeBlocks,       decodeBlocks,        encodeGroup};
const Base64Kernels kBase64Avx2{Base64Path::kAvx2, kGroupsPerBlock + 2, kGroupsPerBlock,
                                encodeWideBlocks,  decodeWideBlocks,    encodeGroup};

}  // namespace quorvane::platform

#endif  // QUORVANE_BASE64_X86
