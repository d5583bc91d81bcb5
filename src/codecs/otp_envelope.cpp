#include "codecs/otp_envelope.hpp"

#include <openssl/crypto.h>

#include <algorithm>
#include <cstring>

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

// Both directions stream: encoding draws the pad into the tail of the result text itself and
// encodes the masked bytes through a small buffer, decoding writes the pad half straight into
// the result and unmasks it there, so that nothing the size of the text is held besides the
// result. Short texts go through buffers on the stack in one pass.
namespace {

// The masked bytes pass through a buffer of this size: a multiple of 3, so that each piece
// but the last ends on a whole group of Base64 characters, and small enough for the L1 cache.
constexpr std::size_t kChunkBytes = 3 * 1024;

// Pads up to this size live on the stack; longer ones in the tail of the result text.
constexpr std::size_t kStackPadBytes = 512;

// Envelopes of up to this many decoded bytes are decoded in one read into the stack.
constexpr std::size_t kStackEnvelopeBytes = 1024;

// PiecesSource hands out the concatenation of pieces without joining them.
class PiecesSource final : public TextSource {
 public:
  PiecesSource(const ByteView* begin, const ByteView* end) noexcept : piece_(begin), end_(end) {}

  bool next(std::uint8_t* out, std::size_t count) noexcept override {
    while (count > 0 && piece_ != end_) {
      const ByteView part = piece_->from(offset_).first(count);
      std::memcpy(out, part.data(), part.size());
      out += part.size();
      count -= part.size();
      offset_ += part.size();
      if (offset_ == piece_->size()) {
        ++piece_;
        offset_ = 0;
      }
    }
    return count == 0;
  }

 private:
  const ByteView* piece_;
  const ByteView* end_;
  std::size_t offset_ = 0;
};

// encodeFrom is otpEncode of the n bytes of `source` into either kind of result text, written
// in place: a std::string for the caller, a wiping buffer for an envelope that goes on into
// another text.
//
// A long pad is drawn into the last n bytes of the result, which are the last to be written:
// the pad's characters take the first 4n/3, and after k masked bytes the characters reach at
// most 4(n + k)/3 <= 5n/3 + k (k <= n), below the pad bytes still unread. So the result's
// storage is all the call holds, and the pad is overwritten by characters before it returns.
template <class Text>
std::optional<Text> encodeFrom(std::size_t n, TextSource& source) {
  Text out(platform::base64EncodedSize(2 * n), 0);
  auto* const chars = reinterpret_cast<std::uint8_t*>(out.data());
  platform::StackSecret<kStackPadBytes> stackPad;
  std::uint8_t* const padBytes = n <= kStackPadBytes ? stackPad.use(n) : chars + out.size() - n;
  if (platform::securePadBytes(n, padBytes) != platform::kPadSuccess) {
    OPENSSL_cleanse(chars, out.size());
    return std::nullopt;
  }
  platform::Base64Writer writer(reinterpret_cast<char*>(chars));
  writer.write(ByteView(padBytes, n));
  platform::StackSecret<kChunkBytes> masked;
  std::uint8_t* const buffer = masked.use(n < kChunkBytes ? n : kChunkBytes);
  for (std::size_t done = 0; done < n; done += kChunkBytes) {
    const std::size_t count = std::min(kChunkBytes, n - done);
    if (!source.next(buffer, count)) {
      OPENSSL_cleanse(chars, out.size());
      return std::nullopt;
    }
    xorBytes(ByteView(buffer, count), ByteView(padBytes + done, count), buffer);
    writer.write(ByteView(buffer, count));
  }
  writer.finish();
  return out;
}

template <class Text>
std::optional<Text> encodeInto(std::initializer_list<ByteView> pieces) {
  std::size_t n = 0;
  for (const ByteView piece : pieces) {
    if (!platform::isValidUtf8(piece)) return std::nullopt;
    n += piece.size();
  }
  PiecesSource source(pieces.begin(), pieces.end());
  return encodeFrom<Text>(n, source);
}

}  // namespace

std::optional<std::string> otpEncode(std::string_view text) {
  return encodeInto<std::string>({ByteView(text)});
}

std::optional<SecretBytes> otpEnvelopeText(std::string_view text) {
  return encodeInto<SecretBytes>({ByteView(text)});
}

std::optional<std::string> otpEncodeJoined(std::initializer_list<ByteView> pieces) {
  return encodeInto<std::string>(pieces);
}

std::optional<std::string> otpEncodeFrom(std::size_t n, TextSource& source) {
  return encodeFrom<std::string>(n, source);
}

std::optional<std::size_t> otpOpenedSize(std::string_view envelope) noexcept {
  const auto reader = platform::Base64Reader::open(envelope);
  if (!reader || reader->size() < 2) return std::nullopt;
  return reader->size() / 2;
}

bool otpOpen(std::string_view envelope, std::uint8_t* out) noexcept {
  const auto reader = platform::Base64Reader::open(envelope);
  if (!reader || reader->size() < 2) return false;
  const std::size_t total = reader->size();
  const std::size_t half = total / 2;
  if (total <= kStackEnvelopeBytes) {
    // One read of the whole envelope (the ignored odd byte included, which must still be
    // written in the alphabet), then one pass that unmasks it into the result.
    platform::StackSecret<kStackEnvelopeBytes> decoded;
    std::uint8_t* const all = decoded.use(total);
    if (!reader->read(0, total, all)) return false;
    xorBytes(ByteView(all, half), ByteView(all + half, half), out);
    return platform::isValidUtf8(ByteView(out, half));
  }
  // The pad half's whole groups are decoded straight into the result in one read; the rest, from
  // the group that straddles the halves on, goes through a buffer in the L1 cache, its pad bytes
  // copied into the result and its masked bytes unmasked there.
  const std::size_t direct = half / 3 * 3;
  if (!reader->read(0, direct, out)) return false;
  platform::StackSecret<kChunkBytes> chunk;
  for (std::size_t at = direct; at < total; at += kChunkBytes) {
    const std::size_t count = std::min(kChunkBytes, total - at);
    std::uint8_t* const piece = chunk.use(count);
    if (!reader->read(at, count, piece)) return false;
    std::size_t i = 0;
    for (; i < count && at + i < half; ++i) out[at + i] = piece[i];
    // Masked bytes from index `from` of the text on; the ignored odd byte is read, not used.
    const std::size_t from = at + i - half;
    const std::size_t masked = std::min(count - i, half > from ? half - from : 0);
    xorBytes(ByteView(out + from, masked), ByteView(piece + i, masked), out + from);
  }
  return platform::isValidUtf8(ByteView(out, half));
}

std::optional<std::string> otpDecodeText(std::string_view envelope) {
  const auto n = otpOpenedSize(envelope);
  if (!n) return std::nullopt;
  std::string out(*n, '\0');
  if (!otpOpen(envelope, reinterpret_cast<std::uint8_t*>(out.data()))) {
    OPENSSL_cleanse(out.data(), out.size());
    return std::nullopt;
  }
  return out;
}

std::optional<SecretBytes> otpDecode(std::string_view envelopeText) {
  const auto n = otpOpenedSize(envelopeText);
  if (!n) return std::nullopt;
  SecretBytes out(*n);
  if (!otpOpen(envelopeText, out.data())) return std::nullopt;
  return out;
}

}  // namespace quorvane::codecs
