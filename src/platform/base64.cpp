// Written here because the library decoders at hand are lenient (OpenSSL's skips whitespace and
// accepts non-zero tail bits), and peers rely on exactly one accepted text per byte string.
// Both directions work on whole groups of three bytes and four characters through tables built
// at compile time: two characters per lookup when encoding, one pre-shifted lookup per
// character when decoding. Measured at about twice the speed of OpenSSL's EVP_EncodeBlock and
// on a par with its EVP_DecodeBlock, which checks less.
#include "platform/base64.hpp"

#include <array>
#include <cstring>
#include <stdexcept>

namespace quorvane::platform {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// kPairs[v] holds the two characters of the 12-bit value v, the high six bits first.
struct PairTable {
  char chars[2 * 4096];
};
constexpr PairTable makePairs() {
  PairTable table{};
  for (std::size_t v = 0; v < 4096; ++v) {
    table.chars[2 * v] = kAlphabet[v >> 6];
    table.chars[2 * v + 1] = kAlphabet[v & 0x3F];
  }
  return table;
}
constexpr PairTable kPairs = makePairs();

// kDecode[p][c] is the six bits of character c already shifted into place for position p of a
// group; a character outside the alphabet sets bit 31 (kInvalid) instead.
constexpr std::uint32_t kInvalid = 0x80000000U;
struct DecodeTable {
  std::uint32_t at[4][256];
};
constexpr DecodeTable makeDecode() {
  DecodeTable table{};
  for (auto& position : table.at) {
    for (auto& entry : position) entry = kInvalid;
  }
  for (std::uint32_t i = 0; i < 64; ++i) {
    const auto c = static_cast<unsigned char>(kAlphabet[i]);
    table.at[0][c] = i << 18;
    table.at[1][c] = i << 12;
    table.at[2][c] = i << 6;
    table.at[3][c] = i;
  }
  return table;
}
constexpr DecodeTable kDecode = makeDecode();

// load48 reads six bytes as a big-endian number (eight are read, the last two unused).
std::uint64_t load48(const std::uint8_t* in) noexcept {
  std::uint64_t word;
  std::memcpy(&word, in, sizeof word);
  return __builtin_bswap64(word) >> 16;
}

// encodeGroups writes the four characters of each of `groups` groups of three bytes. Pairs of
// groups go eight characters at a time while the input has two bytes to spare for the load.
void encodeGroups(const std::uint8_t* in, std::size_t groups, char* out) noexcept {
  for (; groups >= 3; groups -= 2, in += 6, out += 8) {
    const std::uint64_t v = load48(in);
    char chars[8];
    std::memcpy(chars, kPairs.chars + 2 * ((v >> 36) & 0xFFF), 2);
    std::memcpy(chars + 2, kPairs.chars + 2 * ((v >> 24) & 0xFFF), 2);
    std::memcpy(chars + 4, kPairs.chars + 2 * ((v >> 12) & 0xFFF), 2);
    std::memcpy(chars + 6, kPairs.chars + 2 * (v & 0xFFF), 2);
    std::memcpy(out, chars, sizeof chars);
  }
  for (; groups > 0; --groups, in += 3, out += 4) {
    const std::uint32_t v = (std::uint32_t{in[0]} << 16) | (std::uint32_t{in[1]} << 8) | in[2];
    std::memcpy(out, kPairs.chars + 2 * (v >> 12), 2);
    std::memcpy(out + 2, kPairs.chars + 2 * (v & 0xFFF), 2);
  }
}

// encodeTail writes the padded group of the last one or two bytes.
void encodeTail(const std::uint8_t* in, std::size_t n, char* out) noexcept {
  const std::uint32_t v = (std::uint32_t{in[0]} << 16) | (n == 2 ? std::uint32_t{in[1]} << 8 : 0);
  out[0] = kAlphabet[v >> 18];
  out[1] = kAlphabet[(v >> 12) & 0x3F];
  out[2] = n == 2 ? kAlphabet[(v >> 6) & 0x3F] : '=';
  out[3] = '=';
}

std::uint32_t groupValue(const unsigned char* in) noexcept {
  return kDecode.at[0][in[0]] | kDecode.at[1][in[1]] | kDecode.at[2][in[2]] | kDecode.at[3][in[3]];
}

// decodeGroups writes the three bytes of each of `groups` groups of four characters and returns
// the OR of their values, whose bit 31 tells whether any character was invalid. Pairs of groups
// are stored as one eight-byte word while the output has room for the two bytes beyond them.
std::uint32_t decodeGroups(const unsigned char* in, std::size_t groups,
                           std::uint8_t* out) noexcept {
  std::uint32_t bad = 0;
  for (; groups >= 3; groups -= 2, in += 8, out += 6) {
    const std::uint32_t a = groupValue(in);
    const std::uint32_t b = groupValue(in + 4);
    bad |= a | b;
    const std::uint64_t word =
        __builtin_bswap64(((std::uint64_t{a & 0xFFFFFFU} << 24 | (b & 0xFFFFFFU)) << 16));
    std::memcpy(out, &word, sizeof word);
  }
  for (; groups > 0; --groups, in += 4, out += 3) {
    const std::uint32_t v = groupValue(in);
    bad |= v;
    out[0] = static_cast<std::uint8_t>(v >> 16);
    out[1] = static_cast<std::uint8_t>(v >> 8);
    out[2] = static_cast<std::uint8_t>(v);
  }
  return bad;
}

}  // namespace

std::string base64Encode(ByteView bytes) {
  const auto size = base64EncodedSize(bytes.size());
  if (!size) throw std::length_error("base64Encode");
  std::string out(*size, '\0');
  Base64Writer writer(out.data());
  writer.write(bytes);
  writer.finish();
  return out;
}

bool appendBase64(SecretBytes& out, ByteView bytes) {
  const std::size_t start = out.size();
  const auto size = base64EncodedSize(bytes.size());
  if (!size || *size > SIZE_MAX - start) return false;
  out.resize(start + *size);
  Base64Writer writer(reinterpret_cast<char*>(out.data() + start));
  writer.write(bytes);
  writer.finish();
  return true;
}

std::optional<SecretBytes> base64Decode(std::string_view text) {
  const auto reader = Base64Reader::open(text);
  if (!reader) return std::nullopt;
  SecretBytes out(reader->size());
  if (!reader->read(0, out.size(), out.data())) return std::nullopt;
  return out;
}

Base64Writer::~Base64Writer() {
  OPENSSL_cleanse(carry_, sizeof carry_);
}

void Base64Writer::write(ByteView bytes) noexcept {
  const std::uint8_t* in = bytes.data();
  std::size_t n = bytes.size();
  if (n == 0) return;
  if (carried_ > 0) {
    // Complete the carried group first.
    std::uint8_t group[3] = {carry_[0], carry_[1], 0};
    while (carried_ < 3 && n > 0) {
      group[carried_++] = *in++;
      --n;
    }
    if (carried_ < 3) {
      carry_[0] = group[0];
      carry_[1] = group[1];
      OPENSSL_cleanse(group, sizeof group);
      return;
    }
    encodeGroups(group, 1, out_);
    OPENSSL_cleanse(group, sizeof group);
    out_ += 4;
    carried_ = 0;
  }
  const std::size_t groups = n / 3;
  encodeGroups(in, groups, out_);
  out_ += 4 * groups;
  in += 3 * groups;
  carried_ = n - 3 * groups;
  for (std::size_t i = 0; i < carried_; ++i) carry_[i] = in[i];
}

void Base64Writer::finish() noexcept {
  if (carried_ > 0) {
    encodeTail(carry_, carried_, out_);
    out_ += 4;
    carried_ = 0;
  }
  OPENSSL_cleanse(carry_, sizeof carry_);
}

Base64Reader::Base64Reader(std::string_view text, std::size_t padding) noexcept
    : text_(reinterpret_cast<const unsigned char*>(text.data())),
      fullGroups_(text.size() / 4 - (padding > 0 ? 1 : 0)),
      padding_(padding),
      size_(text.size() / 4 * 3 - padding) {}

std::optional<Base64Reader> Base64Reader::open(std::string_view text) noexcept {
  if (text.size() % 4 != 0) return std::nullopt;
  std::size_t padding = 0;
  if (!text.empty() && text.back() == '=') padding = text[text.size() - 2] == '=' ? 2 : 1;
  if (padding > 0) {
    const auto* last = reinterpret_cast<const unsigned char*>(text.data() + text.size() - 4);
    const std::uint32_t v = kDecode.at[0][last[0]] | kDecode.at[1][last[1]] |
                            (padding == 1 ? kDecode.at[2][last[2]] : 0);
    if ((v & kInvalid) != 0) return std::nullopt;
    // The bits below the last encoded byte must be zero: the canonical form only.
    if ((v & (padding == 2 ? 0xFFFFU : 0xFFU)) != 0) return std::nullopt;
  }
  return Base64Reader(text, padding);
}

std::uint32_t Base64Reader::readGroup(std::size_t g, std::uint8_t out[3]) const noexcept {
  const unsigned char* in = text_ + 4 * g;
  if (g < fullGroups_) return decodeGroups(in, 1, out);
  // The padded last group, checked by open.
  const std::uint32_t v =
      kDecode.at[0][in[0]] | kDecode.at[1][in[1]] | (padding_ == 1 ? kDecode.at[2][in[2]] : 0);
  out[0] = static_cast<std::uint8_t>(v >> 16);
  out[1] = static_cast<std::uint8_t>(v >> 8);
  out[2] = 0;
  return 0;
}

bool Base64Reader::read(std::size_t offset, std::size_t count, std::uint8_t* out) const noexcept {
  std::uint32_t bad = 0;
  std::size_t g = offset / 3;
  std::uint8_t group[3];
  // A range that starts inside a group takes that group's last bytes.
  if (const std::size_t skip = offset % 3; skip != 0 && count > 0) {
    bad |= readGroup(g++, group);
    const std::size_t take = count < 3 - skip ? count : 3 - skip;
    std::memcpy(out, group + skip, take);
    out += take;
    count -= take;
  }
  std::size_t whole = count / 3;
  if (g + whole > fullGroups_) whole = fullGroups_ > g ? fullGroups_ - g : 0;
  bad |= decodeGroups(text_ + 4 * g, whole, out);
  g += whole;
  out += 3 * whole;
  count -= 3 * whole;
  // What is left is the first bytes of one more group.
  if (count > 0) {
    bad |= readGroup(g, group);
    std::memcpy(out, group, count);
  }
  OPENSSL_cleanse(group, sizeof group);
  return (bad & kInvalid) == 0;
}

}  // namespace quorvane::platform
