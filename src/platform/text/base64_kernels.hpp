// The inner loops of the Base64 codec, one set per path (base64.cpp holds the portable one and
// the dispatch, base64_x86.cpp the SSSE3 and AVX2 ones, base64_neon.cpp the NEON one). A vector
// path codes a text in wide blocks and may leave the rest, fewer groups than a few of its blocks
// and the padded last group with them, to the portable code.
//
// Every kernel maps characters with register shuffles and arithmetic only, never a load from a
// table indexed by a byte or a character, and never branches on them: the only branches are on
// the number of groups.
#ifndef QUORVANE_PLATFORM_TEXT_BASE64_KERNELS_HPP
#define QUORVANE_PLATFORM_TEXT_BASE64_KERNELS_HPP

#include <cstddef>
#include <cstdint>

#include "platform/text/base64.hpp"

namespace quorvane::platform {

struct Base64Kernels {
  Base64Path path;
  // The fewest groups for which encode and decode write anything: below that the portable code
  // is called straight away.
  std::size_t encodeFrom;
  std::size_t decodeFrom;
  // encode writes the four characters of each of the first groups of three bytes at `in` (of
  // which there are `groups`) and returns how many groups it wrote. It reads only those
  // 3 * groups bytes and writes only the characters of the groups it returns.
  std::size_t (*encode)(const std::uint8_t* in, std::size_t groups, char* out) noexcept;
  // decode writes the bytes of the first groups of four characters at `in` (of which there are
  // `groups`, the last holding `padding` "=", which read as 'A') and returns how many groups it
  // wrote: all of them, or fewer and not the padded one. It ORs into `bad` a non-zero value when
  // a character it decoded is outside the alphabet or a bit the "=" stand for is set, and leaves
  // `bad` as it was otherwise. It reads only those 4 * groups characters and writes only within
  // the 3 * groups - padding bytes at `out`.
  std::size_t (*decode)(const unsigned char* in, std::size_t groups, std::size_t padding,
                        std::uint8_t* out, std::uint64_t& bad) noexcept;
  // encodeGroup writes the four characters of one group of three bytes (a lone group, the
  // padded last one), or is null where the portable code does it.
  void (*encodeGroup)(const std::uint8_t in[3], char out[4]) noexcept;
};

// Whether this build holds each vector path: the x86-64 ones on x86-64, NEON on aarch64.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define QUORVANE_BASE64_X86 1
#endif
#if defined(__aarch64__) && defined(__ARM_NEON)
#define QUORVANE_BASE64_NEON 1
#endif

#ifdef QUORVANE_BASE64_X86
extern const Base64Kernels kBase64Ssse3;
extern const Base64Kernels kBase64Avx2;
#endif
#ifdef QUORVANE_BASE64_NEON
extern const Base64Kernels kBase64Neon;
#endif

}  // namespace quorvane::platform

#endif  // QUORVANE_PLATFORM_TEXT_BASE64_KERNELS_HPP
