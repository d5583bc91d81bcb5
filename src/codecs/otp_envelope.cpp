#include "codecs/otp_envelope.hpp"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/base64.hpp"
#include "platform/random.hpp"
#include "platform/utf8.hpp"

namespace quorvane::codecs {

using platform::ByteView;
using platform::SecretBytes;

namespace {

// The masked bytes pass through a buffer of this size: a multiple of 3, so that each piece
// but the last ends on a whole group of Base64 characters, and small enough for the L1 cache.
constexpr std::size_t kChunkBytes = 3 * 1024;

}  // namespace

std::size_t xorBytes(ByteView a, ByteView b, std::uint8_t* out) noexcept {
  const std::size_t n = std::min(a.size(), b.size());
  const std::uint8_t* pa = a.data();
  const std::uint8_t* pb = b.data();
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t x, y;
    std::memcpy(&x, pa + i, 8);
    std::memcpy(&y, pb + i, 8);
    x ^= y;
    std::memcpy(out + i, &x, 8);
  }
  for (; i < n; ++i) out[i] = static_cast<std::uint8_t>(pa[i] ^ pb[i]);
  return n;
}

// Both directions stream the masked half through a small buffer instead of holding the 2n-byte
// envelope: encoding keeps the pad and the result text (3.7 times the text's size at the peak
// instead of 4.7), decoding only the unmasked bytes (one pass over the text instead of three).
// Streaming also keeps the work inside the cache for large texts.
std::optional<std::string> otpEncode(std::string_view text) {
  const ByteView plain(text);
  if (!platform::isValidUtf8(plain)) return std::nullopt;
  const std::size_t n = plain.size();
  SecretBytes pad(n);
  if (platform::securePadBytes(n, pad.data()) != platform::kPadSuccess) return std::nullopt;

  std::string out(platform::base64EncodedSize(2 * n), '\0');
  platform::Base64Writer writer(out.data());
  writer.write(pad);
  std::array<std::uint8_t, kChunkBytes> masked;
  const platform::ScopedWipe wipeMasked(masked);
  for (std::size_t i = 0; i < n; i += kChunkBytes) {
    const std::size_t count =
        xorBytes(plain.from(i).first(kChunkBytes), ByteView(pad).from(i), masked.data());
    writer.write(ByteView(masked.data(), count));
  }
  writer.finish();
  return out;
}

std::optional<SecretBytes> otpDecode(std::string_view envelopeText) {
  const auto reader = platform::Base64Reader::open(envelopeText);
  if (!reader || reader->size() < 2) return std::nullopt;
  const std::size_t half = reader->size() / 2;
  // The pad half is decoded straight into the result and unmasked there.
  SecretBytes out(half);
  std::array<std::uint8_t, kChunkBytes> masked;
  const platform::ScopedWipe wipeMasked(masked);
  for (std::size_t i = 0; i < half; i += kChunkBytes) {
    const std::size_t count = std::min(kChunkBytes, half - i);
    if (!reader->read(i, count, out.data() + i) || !reader->read(half + i, count, masked.data())) {
      return std::nullopt;
    }
    xorBytes(ByteView(out.data() + i, count), ByteView(masked.data(), count), out.data() + i);
  }
  // The ignored last byte of an odd envelope must still be written in the alphabet.
  if (reader->size() % 2 != 0 && !reader->read(2 * half, 1, masked.data())) return std::nullopt;
  if (!platform::isValidUtf8(out)) return std::nullopt;
  return out;
}

}  // namespace quorvane::codecs
