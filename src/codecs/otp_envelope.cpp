#include "codecs/otp_envelope.hpp"

#include <algorithm>
#include <cstring>

#include "codecs/envelope_sizes.hpp"
#include "platform/base64.hpp"
#include "platform/random.hpp"
#include "platform/utf8.hpp"

namespace quorvane::codecs {

using platform::ByteView;
using platform::SecretBytes;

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
namespace {

// The masked bytes pass through a buffer of this size: a multiple of 3, so that each piece
// but the last ends on a whole group of Base64 characters, and small enough for the L1 cache.
constexpr std::size_t kChunkBytes = 3 * 1024;

// Pads up to this size live on the stack, which spares a short envelope one allocation.
constexpr std::size_t kStackPadBytes = 512;

// encodeInto is otpEncode into either kind of result text, written in place: a std::string for
// the caller, a wiping buffer for an envelope that goes on into another text.
template <class Text>
std::optional<Text> encodeInto(std::string_view text) {
  const ByteView plain(text);
  const auto size = otpEnvelopeSize(plain.size());
  if (!size || !platform::isValidUtf8(plain)) return std::nullopt;
  const std::size_t n = plain.size();
  platform::StackSecret<kStackPadBytes> stackPad;
  SecretBytes heapPad;
  std::uint8_t* padBytes = nullptr;
  if (n <= kStackPadBytes) {
    padBytes = stackPad.use(n);
    std::memset(padBytes, 0, n);
  } else {
    heapPad.resize(n);
    padBytes = heapPad.data();
  }
  if (platform::securePadBytes(n, padBytes) != platform::kPadSuccess) return std::nullopt;
  const ByteView pad(padBytes, n);

  Text out(*size, 0);
  platform::Base64Writer writer(reinterpret_cast<char*>(out.data()));
  writer.write(pad);
  platform::StackSecret<kChunkBytes> masked;
  for (std::size_t i = 0; i < n; i += kChunkBytes) {
    const ByteView piece = plain.from(i).first(kChunkBytes);
    const std::size_t count = xorBytes(piece, pad.from(i), masked.use(piece.size()));
    writer.write(ByteView(masked.use(count), count));
  }
  writer.finish();
  return out;
}

}  // namespace

std::optional<std::string> otpEncode(std::string_view text) {
  return encodeInto<std::string>(text);
}

std::optional<SecretBytes> otpEnvelopeText(std::string_view text) {
  return encodeInto<SecretBytes>(text);
}

std::optional<SecretBytes> otpDecode(std::string_view envelopeText) {
  const auto reader = platform::Base64Reader::open(envelopeText);
  if (!reader || reader->size() < 2) return std::nullopt;
  const std::size_t half = reader->size() / 2;
  // The pad half is decoded straight into the result and unmasked there.
  SecretBytes out(half);
  platform::StackSecret<kChunkBytes> masked;
  for (std::size_t i = 0; i < half; i += kChunkBytes) {
    const std::size_t count = std::min(kChunkBytes, half - i);
    std::uint8_t* const piece = masked.use(count);
    if (!reader->read(i, count, out.data() + i) || !reader->read(half + i, count, piece)) {
      return std::nullopt;
    }
    xorBytes(ByteView(out.data() + i, count), ByteView(piece, count), out.data() + i);
  }
  // The ignored last byte of an odd envelope must still be written in the alphabet.
  if (reader->size() % 2 != 0 && !reader->read(2 * half, 1, masked.use(1))) return std::nullopt;
  if (!platform::isValidUtf8(out)) return std::nullopt;
  return out;
}

}  // namespace quorvane::codecs
