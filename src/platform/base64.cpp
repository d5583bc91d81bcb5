// Written here because the library decoders at hand are lenient (OpenSSL's skips whitespace and
// accepts non-zero tail bits), and peers rely on exactly one accepted text per byte string.
#include "platform/base64.hpp"

#include <array>

namespace quorvane::platform {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::uint8_t kInvalid = 0xFF;

constexpr std::array<std::uint8_t, 256> makeDecodeTable() {
  std::array<std::uint8_t, 256> table{};
  for (auto& entry : table) entry = kInvalid;
  for (std::uint8_t i = 0; i < 64; ++i) table[static_cast<unsigned char>(kAlphabet[i])] = i;
  return table;
}
constexpr std::array<std::uint8_t, 256> kDecode = makeDecodeTable();

// encodeInto writes the base64EncodedSize(bytes.size()) characters of the text to `o`.
template <class Char>
void encodeInto(ByteView bytes, Char* o) noexcept {
  const std::uint8_t* in = bytes.data();
  std::size_t n = bytes.size();
  for (; n >= 3; n -= 3, in += 3, o += 4) {
    const std::uint32_t v = (std::uint32_t{in[0]} << 16) | (std::uint32_t{in[1]} << 8) | in[2];
    o[0] = kAlphabet[v >> 18];
    o[1] = kAlphabet[(v >> 12) & 0x3F];
    o[2] = kAlphabet[(v >> 6) & 0x3F];
    o[3] = kAlphabet[v & 0x3F];
  }
  if (n > 0) {
    const std::uint32_t v = (std::uint32_t{in[0]} << 16) | (n == 2 ? std::uint32_t{in[1]} << 8 : 0);
    o[0] = kAlphabet[v >> 18];
    o[1] = kAlphabet[(v >> 12) & 0x3F];
    o[2] = n == 2 ? kAlphabet[(v >> 6) & 0x3F] : '=';
    o[3] = '=';
  }
}

}  // namespace

std::string base64Encode(ByteView bytes) {
  std::string out(base64EncodedSize(bytes.size()), '\0');
  encodeInto(bytes, out.data());
  return out;
}

void appendBase64(SecretBytes& out, ByteView bytes) {
  const std::size_t start = out.size();
  out.resize(start + base64EncodedSize(bytes.size()));
  encodeInto(bytes, out.data() + start);
}

std::optional<SecretBytes> base64Decode(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::size_t padding = 0;
  if (!text.empty() && text.back() == '=') padding = text[text.size() - 2] == '=' ? 2 : 1;

  SecretBytes out(text.size() / 4 * 3 - padding);
  const auto* in = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t fullQuads = text.empty() ? 0 : text.size() / 4 - (padding > 0 ? 1 : 0);
  std::uint8_t* o = out.data();
  // OR-accumulating the table entries keeps the loop branch-free; any invalid character sets
  // the top bits.
  std::uint8_t bad = 0;
  for (std::size_t q = 0; q < fullQuads; ++q, in += 4, o += 3) {
    const std::uint8_t a = kDecode[in[0]], b = kDecode[in[1]], c = kDecode[in[2]],
                       d = kDecode[in[3]];
    bad |= a | b | c | d;
    const std::uint32_t v =
        (std::uint32_t{a} << 18) | (std::uint32_t{b} << 12) | (std::uint32_t{c} << 6) | d;
    o[0] = static_cast<std::uint8_t>(v >> 16);
    o[1] = static_cast<std::uint8_t>(v >> 8);
    o[2] = static_cast<std::uint8_t>(v);
  }
  if ((bad & 0xC0) != 0) return std::nullopt;

  if (padding > 0) {
    const std::uint8_t a = kDecode[in[0]], b = kDecode[in[1]];
    const std::uint8_t c = padding == 1 ? kDecode[in[2]] : 0;
    if (((a | b | c) & 0xC0) != 0) return std::nullopt;
    // The bits below the last encoded byte must be zero: the canonical form only.
    if (padding == 2 ? (b & 0x0F) != 0 : (c & 0x03) != 0) return std::nullopt;
    o[0] = static_cast<std::uint8_t>((a << 2) | (b >> 4));
    if (padding == 1) o[1] = static_cast<std::uint8_t>((b << 4) | (c >> 2));
  }
  return out;
}

}  // namespace quorvane::platform
