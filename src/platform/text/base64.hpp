// Strict Base64 (RFC 4648, standard alphabet, "=" padding, no line breaks).
#ifndef QUORVANE_PLATFORM_TEXT_BASE64_HPP
#define QUORVANE_PLATFORM_TEXT_BASE64_HPP

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/memory/secret.hpp"

namespace quorvane::platform {

// Base64Path names one implementation of the codec's inner loops: the portable one, in the
// compiler's generic 16-byte lanes, and the vector ones for the instruction sets that have byte
// shuffles (SSSE3 and AVX2 on x86-64, NEON on aarch64). Every path gives the same texts, the same
// bytes and the same verdicts, in constant time.
enum class Base64Path : std::uint8_t { kPortable, kSsse3, kAvx2, kNeon };

// base64PathName returns the lower-case name of a path ("portable", "ssse3", "avx2", "neon").
[[nodiscard]] const char* base64PathName(Base64Path path) noexcept;

// Base64Kernels is the inner loops of one path (base64_kernels.hpp); the codec's functions take
// one, by default the dispatched one.
struct Base64Kernels;

// base64Kernels returns the implementation of `path`, or nullptr when this build does not hold
// it or this CPU cannot run it.
[[nodiscard]] const Base64Kernels* base64Kernels(Base64Path path) noexcept;

// base64PathsBuilt returns the paths this build holds, the portable one first, whether or not
// this CPU runs them.
[[nodiscard]] std::vector<Base64Path> base64PathsBuilt();

// base64Dispatched returns the fastest implementation this CPU runs. It is chosen on the first
// call from what the CPU reports and kept (an atomic that every thread sets to the same value,
// so no lock is taken and a fork cannot leave it half set).
[[nodiscard]] const Base64Kernels& base64Dispatched() noexcept;

// base64PathOf returns the path an implementation belongs to.
[[nodiscard]] Base64Path base64PathOf(const Base64Kernels& kernels) noexcept;

// base64EncodedSize returns the length of the Base64 text of n bytes, 4 * ceil(n / 3), or absent
// when it exceeds SIZE_MAX (n above three quarters of SIZE_MAX, a length a 32-bit target reaches).
[[nodiscard]] constexpr std::optional<std::size_t> base64EncodedSize(std::size_t n) noexcept {
  if (n > SIZE_MAX / 4 * 3) return std::nullopt;
  return (n + 2) / 3 * 4;
}

// base64Encode returns the padded Base64 text of `bytes`, without line breaks. Bytes whose text
// would exceed SIZE_MAX (three quarters of a 32-bit address space) throw std::length_error, as
// a std::string of that length would.
[[nodiscard]] std::string base64Encode(ByteView bytes,
                                       const Base64Kernels& path = base64Dispatched());

// base64Decode returns the bytes of a canonical Base64 text: a length that is a multiple of 4,
// only alphabet characters, "=" only as the one or two final characters, and zero bits in the
// unused tail of the last character. Anything else (whitespace included) gives absent, so each
// byte string has exactly one accepted text.
[[nodiscard]] std::optional<SecretBytes> base64Decode(
    std::string_view text, const Base64Kernels& path = base64Dispatched());

// base64Padding returns how many "=" (0, 1 or 2) end a text whose length is a non-zero multiple
// of 4, found without a branch on the characters. It is public: it is what tells the decoded
// length.
[[nodiscard]] std::size_t base64Padding(std::string_view text) noexcept;

// Base64Writer encodes a byte string handed over in pieces, so that a caller can encode bytes
// it never holds in one buffer. `out` must have room for base64EncodedSize of the total. The
// at most two bytes carried between pieces are wiped when the writer finishes or goes.
class Base64Writer {
 public:
  explicit Base64Writer(char* out, const Base64Kernels& path = base64Dispatched()) noexcept
      : out_(out), path_(&path) {}
  ~Base64Writer() = default;
  Base64Writer(const Base64Writer&) = delete;
  Base64Writer& operator=(const Base64Writer&) = delete;

  // write appends the Base64 characters of `bytes` that are complete; the rest is carried.
  void write(ByteView bytes) noexcept;
  // finish writes the carried bytes with their padding; no write may follow.
  void finish() noexcept;

 private:
  char* out_;
  const Base64Kernels* path_;
  SecretArray<2> carry_{};
  std::size_t carried_ = 0;
};

// Base64Reader reads a canonical Base64 text in byte ranges, so that a caller can decode parts
// of it into small buffers. It views the text, which must outlive it. A text is canonical, with the
// meaning of base64Decode, exactly when the reader opens and every one of its bytes reads without
// failure.
class Base64Reader {
 public:
  // open checks the length, where the padding stands and the last group of four characters
  // (alphabet and zero unused bits); the other characters are checked as they are read.
  [[nodiscard]] static std::optional<Base64Reader> open(
      std::string_view text, const Base64Kernels& path = base64Dispatched()) noexcept;
  // measure checks only the length and where the padding stands, for a caller that reads every
  // byte (the last group's unused bits are checked when it is read), so that the last group is
  // not decoded twice. It is in line, so that a caller's reader is made in registers and not
  // copied out of a returned one through memory.
  [[nodiscard]] static std::optional<Base64Reader> measure(
      std::string_view text, const Base64Kernels& path = base64Dispatched()) noexcept {
    if (text.size() % 4 != 0) return std::nullopt;
    return Base64Reader(text, text.empty() ? 0 : base64Padding(text), path);
  }

  // size is the number of bytes the text stands for.
  [[nodiscard]] std::size_t size() const noexcept { return size_; }

  // read writes bytes offset to offset + count - 1 (which must lie within size()) to `out`.
  // Returns false when a character it decoded is outside the alphabet.
  [[nodiscard]] bool read(std::size_t offset, std::size_t count, std::uint8_t* out) const noexcept;

 private:
  Base64Reader(std::string_view text, std::size_t padding, const Base64Kernels& path) noexcept
      : text_(reinterpret_cast<const unsigned char*>(text.data())),
        path_(&path),
        fullGroups_(text.size() / 4 - (padding > 0 ? 1 : 0)),
        padding_(padding),
        size_(text.size() / 4 * 3 - padding) {}
  // readGroup writes the bytes of group g of four characters to out[0..2] (the last group may
  // stand for fewer) and returns the invalid-character bits.
  std::uint32_t readGroup(std::size_t g, std::uint8_t out[3]) const noexcept;

  const unsigned char* text_;
  const Base64Kernels* path_;
  std::size_t fullGroups_;  // groups without padding
  std::size_t padding_;     // 0, 1 or 2 "=" in the last group
  std::size_t size_;
};

}  // namespace quorvane::platform

#endif  // QUORVANE_PLATFORM_TEXT_BASE64_HPP
