#include "codecs/otp_envelope.hpp"

#include <algorithm>
#include <cstring>

#include "codecs/envelope_sizes.hpp"
#include "platform/memory/pieces.hpp"
#include "platform/random.hpp"
#include "platform/text/base64.hpp"
#include "platform/text/utf8.hpp"

namespace quorvane::codecs {

using platform::ByteView;
using platform::SecretBytes;

std::size_t xorBytes(ByteView a, ByteView b, std::uint8_t* out) noexcept {
  // Two 16-byte lanes at a time (SSE2 on x86-64, NEON on ARM): the compiler does not vectorise
  // the loop itself, as `out` may be `a` or `b`. Lanes and words are loaded and stored through
  // memcpy, so no alignment is assumed.
  using Lanes = std::uint8_t __attribute__((vector_size(16)));
  const std::size_t n = std::min(a.size(), b.size());
  const std::uint8_t* pa = a.data();
  const std::uint8_t* pb = b.data();
  std::size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    Lanes x0, x1, y0, y1;
    std::memcpy(&x0, pa + i, 16);
    std::memcpy(&x1, pa + i + 16, 16);
    std::memcpy(&y0, pb + i, 16);
    std::memcpy(&y1, pb + i + 16, 16);
    x0 ^= y0;
    x1 ^= y1;
    std::memcpy(out + i, &x0, 16);
    std::memcpy(out + i + 16, &x1, 16);
  }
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

// The masked bytes pass through pieces of kPieceBytes, whole groups of Base64 characters (each
// piece of the masked half but the first starts where the first does in a group). A short
// text's pad lives on the stack, a longer one's in the tail of the result text; a short text's
// envelope is decoded in one read into the stack.
using platform::kPieceBytes;
using platform::kShortTextBytes;

// PiecesSource hands out the concatenation of pieces without joining them.
class PiecesSource final : public TextSource {
 public:
  PiecesSource(const ByteView* begin, const ByteView* end) noexcept : pieces_(begin, end) {}

  bool next(std::uint8_t* out, std::size_t count) noexcept override {
    while (count > 0 && !pieces_.done()) {
      const ByteView part = pieces_.next(count);
      std::memcpy(out, part.data(), part.size());
      out += part.size();
      count -= part.size();
    }
    return count == 0;
  }

 private:
  platform::PieceCursor pieces_;
};

// encodeFrom writes otpEncode of the n bytes of `source` to `chars`, the envelope's
// otpEnvelopeSize(n) characters, in place: the caller's result text, or a wiping buffer for an
// envelope that goes on into another text. False when the pad source or `source` fails; `chars`
// then holds bytes (pad bytes among them) that its owner wipes.
//
// A long pad is drawn into the last n bytes of the result, which are the last to be written:
// the pad's characters take the first 4n/3, and after k masked bytes the characters reach at
// most 4(n + k)/3 <= 5n/3 + k (k <= n), below the pad bytes still unread. So the result's
// storage is all the call holds, and the pad is overwritten by characters before it returns.
// This relies on Base64Writer writing nothing beyond the characters of the groups it completes.
// A pad the caller drew (`given`, n bytes) is used as it is.
bool encodeFrom(std::size_t n, TextSource& source, const std::uint8_t* given, std::uint8_t* chars,
                std::size_t size) noexcept {
  platform::StackSecret<kShortTextBytes> stackPad;
  const std::uint8_t* padBytes = given;
  if (given == nullptr) {
    std::uint8_t* const drawn = n <= kShortTextBytes ? stackPad.use(n) : chars + size - n;
    if (platform::securePadBytes(n, drawn) != platform::kPadSuccess) return false;
    padBytes = drawn;
  }
  platform::Base64Writer writer(reinterpret_cast<char*>(chars));
  writer.write(ByteView(padBytes, n));
  platform::StackSecret<kPieceBytes> masked;
  std::uint8_t* const buffer = masked.use(n < kPieceBytes ? n : kPieceBytes);
  for (std::size_t done = 0; done < n; done += kPieceBytes) {
    const std::size_t count = std::min(kPieceBytes, n - done);
    if (!source.next(buffer, count)) return false;
    xorBytes(ByteView(buffer, count), ByteView(padBytes + done, count), buffer);
    writer.write(ByteView(buffer, count));
  }
  writer.finish();
  return true;
}

// encodeResult is encodeFrom into the caller's result, allocated here at its exact length.
bool encodeResult(std::size_t n, TextSource& source, const std::uint8_t* given,
                  platform::ResultText& out) {
  const auto size = otpEnvelopeSize(n);
  if (!size) return false;
  char* const chars = out.allocate(*size);
  if (chars == nullptr) return false;
  return encodeFrom(n, source, given, reinterpret_cast<std::uint8_t*>(chars), *size);
}

// encodeSecret is encodeFrom into a wiping buffer.
std::optional<SecretBytes> encodeSecret(std::size_t n, TextSource& source,
                                        const std::uint8_t* given) {
  const auto size = otpEnvelopeSize(n);
  if (!size) return std::nullopt;
  SecretBytes out(*size);
  if (!encodeFrom(n, source, given, out.data(), out.size())) return std::nullopt;
  return out;
}

// checkedLength returns the length of the concatenation of `pieces` when its envelope's length
// fits (checked first, before the text is read) and every piece is valid UTF-8.
std::optional<std::size_t> checkedLength(std::initializer_list<ByteView> pieces) noexcept {
  const auto n = joinedSize(pieces);
  if (!n || !otpEnvelopeSize(*n)) return std::nullopt;
  for (const ByteView piece : pieces) {
    if (!platform::isValidUtf8(piece)) return std::nullopt;
  }
  return n;
}

// encodeJoined and envelopeJoined are otpEncode of the concatenation of `pieces` into the
// caller's result and into a wiping buffer, under a pad drawn here or the caller's (`given`).
bool encodeJoined(std::initializer_list<ByteView> pieces, const std::uint8_t* given,
                  platform::ResultText& out) {
  const auto n = checkedLength(pieces);
  if (!n) return false;
  PiecesSource source(pieces.begin(), pieces.end());
  return encodeResult(*n, source, given, out);
}

std::optional<SecretBytes> envelopeJoined(std::initializer_list<ByteView> pieces,
                                          const std::uint8_t* given) {
  const auto n = checkedLength(pieces);
  if (!n) return std::nullopt;
  PiecesSource source(pieces.begin(), pieces.end());
  return encodeSecret(*n, source, given);
}

}  // namespace

bool otpEncode(std::string_view text, platform::ResultText& out) {
  return encodeJoined({ByteView(text)}, nullptr, out);
}

bool otpEncodeJoined(std::initializer_list<ByteView> pieces, platform::ResultText& out) {
  return encodeJoined(pieces, nullptr, out);
}

std::optional<SecretBytes> otpEnvelopeTextWithPad(std::string_view text, const std::uint8_t* pad) {
  return envelopeJoined({ByteView(text)}, pad);
}

bool otpEncodeJoinedWithPad(std::initializer_list<ByteView> pieces, const std::uint8_t* pad,
                            platform::ResultText& out) {
  return encodeJoined(pieces, pad, out);
}

bool otpEncodeFrom(std::size_t n, TextSource& source, platform::ResultText& out) {
  return encodeResult(n, source, nullptr, out);
}

bool OtpReader::read(std::size_t offset, std::size_t count, std::uint8_t* out,
                     std::uint8_t* masked) const noexcept {
  if (!reader_.read(offset, count, out) || !reader_.read(size() + offset, count, masked)) {
    return false;
  }
  xorBytes(ByteView(out, count), ByteView(masked, count), out);
  return true;
}

bool OtpReader::readIgnored() const noexcept {
  platform::SecretArray<1> last;
  return reader_.size() % 2 == 0 || reader_.read(reader_.size() - 1, 1, last.data());
}

bool OtpReader::openWhole(std::uint8_t* buffer) const noexcept {
  return openWhole(buffer, buffer);
}

bool OtpReader::openWhole(std::uint8_t* buffer, std::uint8_t* out) const noexcept {
  // The ignored odd byte is read too: it must still be written in the alphabet.
  const std::size_t half = size();
  if (!reader_.read(0, reader_.size(), buffer)) return false;
  xorBytes(ByteView(buffer, half), ByteView(buffer + half, half), out);
  return platform::isValidUtf8(ByteView(out, half));
}

bool OtpReader::openInto(std::uint8_t* out) const noexcept {
  // Two passes over the result: the pad half is decoded straight into it in one read, one
  // stream over the first half of the text; then the masked half, piece by piece through a
  // buffer in the L1 cache, is XORed into it, and each opened piece is checked as UTF-8 while it
  // is still in the cache (a character cut by the piece's end is checked with the next one). So
  // the text is read once, in order, with nothing the size of the text besides the result.
  // Reading the two halves in turn, piece by piece, is slower once the text is larger than the
  // cache: the two streams of characters, and page faults in a fresh result, interrupt each
  // other.
  const std::size_t half = size();
  if (!reader_.read(0, half, out)) return false;
  platform::StackSecret<kPieceBytes> masked;
  platform::Utf8Stream utf8;
  for (std::size_t at = 0; at < half; at += kPieceBytes) {
    const std::size_t count = std::min(kPieceBytes, half - at);
    std::uint8_t* const piece = masked.use(count);
    if (!reader_.read(half + at, count, piece)) return false;
    xorBytes(ByteView(out + at, count), ByteView(piece, count), out + at);
    if (!utf8.feed(ByteView(out + at, count))) return false;
  }
  return readIgnored() && utf8.finish();
}

bool otpDecodeText(std::string_view envelope, platform::ResultText& out) {
  const auto reader = OtpReader::open(envelope);
  if (!reader) return false;
  // The text is opened straight into the result; when the envelope is refused, halfway or at
  // the end, the result's owner wipes what was opened so far. A short envelope is decoded whole
  // in one read into the stack and its halves XORed into the result.
  char* const bytes = out.allocate(reader->size());
  if (bytes == nullptr) return false;
  auto* const text = reinterpret_cast<std::uint8_t*>(bytes);
  if (reader->size() <= kShortTextBytes) {
    platform::StackSecret<2 * kShortTextBytes + 1> decoded;
    return reader->openWhole(decoded.use(reader->decodedSize()), text);
  }
  return reader->openInto(text);
}

}  // namespace quorvane::codecs
