#include "codecs/aes_envelope.hpp"

#include <cstring>

#include "codecs/envelope_sizes.hpp"
#include "codecs/otp_envelope.hpp"
#include "platform/cipher.hpp"
#include "platform/diagnostic.hpp"
#include "platform/memory/pieces.hpp"
#include "platform/random.hpp"
#include "platform/text/base64.hpp"
#include "platform/text/utf8.hpp"

namespace quorvane::codecs {

using platform::AesCbcStream;
using platform::AesOperation;
using platform::ByteView;
using platform::SecretBytes;

namespace {

// Key bytes live on the stack and are wiped when they go.
using KeyBytes = platform::SecretArray<platform::kAesKeyBytes>;

// decodeKey writes the key bytes of a key text to `key`, or returns false when it is not the
// strict Base64 text of exactly 32 bytes.
bool decodeKey(std::string_view keyText, KeyBytes& key) noexcept {
  const auto reader = platform::Base64Reader::measure(keyText);
  return reader && reader->size() == platform::kAesKeyBytes &&
         reader->read(0, platform::kAesKeyBytes, key.data());
}

// SealedSource yields the Base64 text of IV || AES-256-CBC(pieces) as it is asked for: the
// pieces go through the cipher a little at a time, and the ciphertext through the encoder.
class SealedSource final : public TextSource {
 public:
  SealedSource(const ByteView* begin, const ByteView* end, AesCbcStream& cipher,
               const std::uint8_t iv[platform::kIvBytes]) noexcept
      : pieces_(begin, end), cipher_(cipher) {
    std::memcpy(bytes_.use(platform::kIvBytes), iv, platform::kIvBytes);
    held_ = platform::kIvBytes;
  }

  // status is the cipher's failure, if any, once next has returned false.
  std::int32_t status() const noexcept { return status_; }

  bool next(std::uint8_t* out, std::size_t count) noexcept override {
    while (count > 0) {
      if (ready_ == taken_ && !refill()) return false;
      const std::size_t take = std::min(count, ready_ - taken_);
      std::memcpy(out, chars_.use(ready_) + taken_, take);
      out += take;
      count -= take;
      taken_ += take;
    }
    return true;
  }

 private:
  static constexpr std::size_t kPlainPiece = platform::kPieceBytes;
  static constexpr std::size_t kBytes = kPlainPiece + 2 * platform::kAesBlockBytes + 2;

  // refill turns the next piece of text into characters; false when there is nothing left or
  // the cipher failed.
  bool refill() noexcept {
    if (finished_) return false;
    std::size_t got = 0;
    std::int32_t status = platform::kAesSuccess;
    std::uint8_t* bytes = nullptr;
    // Only as much of the stack buffers is marked used (and wiped) as the cipher may write.
    if (!pieces_.done()) {
      const ByteView part = pieces_.next(kPlainPiece);
      bytes = bytes_.use(held_ + part.size() + platform::kAesBlockBytes);
      status = cipher_.update(part, bytes + held_, &got);
    } else {
      bytes = bytes_.use(held_ + platform::kAesBlockBytes);
      status = cipher_.finish(bytes + held_, &got);
      finished_ = true;
    }
    if (status != platform::kAesSuccess) {
      status_ = status;
      finished_ = true;
      return false;
    }
    held_ += got;
    // Whole groups of three go out now; the last one or two bytes wait, unless this was all.
    const std::size_t whole = finished_ ? held_ : held_ / 3 * 3;
    platform::Base64Writer writer(
        reinterpret_cast<char*>(chars_.use(*platform::base64EncodedSize(whole))));
    writer.write(ByteView(bytes, whole));
    if (finished_) writer.finish();
    ready_ = *platform::base64EncodedSize(whole);
    taken_ = 0;
    std::memmove(bytes, bytes + whole, held_ - whole);
    held_ -= whole;
    return true;
  }

  static constexpr std::size_t kChars = *platform::base64EncodedSize(kBytes);

  platform::PieceCursor pieces_;
  AesCbcStream& cipher_;
  platform::StackSecret<kBytes> bytes_;
  platform::StackSecret<kChars> chars_;
  std::size_t held_ = 0;   // bytes waiting to be encoded
  std::size_t ready_ = 0;  // characters encoded
  std::size_t taken_ = 0;  // characters handed out
  bool finished_ = false;
  std::int32_t status_ = platform::kAesSuccess;
};

}  // namespace

bool otpSealedEnvelope(std::initializer_list<ByteView> pieces, std::string_view keyText,
                       platform::ResultText& out) {
  // The lengths first, before anything is read or drawn.
  const auto n = joinedSize(pieces);
  if (!n) return false;
  const auto sealed = aesEnvelopeSize(*n);
  if (!sealed || !otpEnvelopeSize(*sealed)) return false;
  KeyBytes key;
  if (!decodeKey(keyText, key)) return false;
  for (const ByteView piece : pieces) {
    if (!platform::isValidUtf8(piece)) return false;
  }
  platform::SecretArray<platform::kIvBytes> iv;
  if (!platform::randomByteArray(iv.data(), iv.size())) return false;
  AesCbcStream cipher;
  if (const std::int32_t status = cipher.start(AesOperation::kEncrypt, key.view(), iv.view());
      status != platform::kAesSuccess) {
    platform::writeDiagnosticLine("Encryption failed with status: ", status);
    return false;
  }
  SealedSource source(pieces.begin(), pieces.end(), cipher, iv.data());
  const bool made = otpEncodeFrom(*sealed, source, out);
  if (!made && source.status() != platform::kAesSuccess) {
    platform::writeDiagnosticLine("Encryption failed with status: ", source.status());
  }
  return made;
}

std::optional<std::size_t> aesDecryptInto(std::string_view envelopeText, std::string_view keyText,
                                          std::uint8_t* out, std::size_t capacity) {
  KeyBytes key;
  if (!decodeKey(keyText, key)) return std::nullopt;
  const auto reader = platform::Base64Reader::measure(envelopeText);
  if (!reader || reader->size() <= platform::kIvBytes || reader->size() > capacity) {
    return std::nullopt;
  }
  const std::size_t size = reader->size();
  if (!reader->read(0, size, out)) return std::nullopt;

  // The ciphertext is decrypted in place: the plaintext is never longer, so the decoded
  // envelope serves as the output buffer and no second buffer of its size is needed. The IV
  // before it is taken in by the cipher before anything is written.
  platform::ByteReader envelope(ByteView(out, size));
  const auto iv = envelope.take(platform::kIvBytes);
  if (!iv) return std::nullopt;
  const ByteView sealed = envelope.rest();
  std::uint8_t* const ciphertext = out + iv->size();
  std::size_t written = 0;
  const std::int32_t status = platform::aesCbcCrypt(AesOperation::kDecrypt, key.view(), *iv, sealed,
                                                    ciphertext, sealed.size(), &written);
  if (status != platform::kAesSuccess) {
    platform::writeDiagnosticLine("Decryption failed with status: ", status);
    return std::nullopt;
  }
  // The plaintext moves to the front; the caller wipes what is left behind with its buffer.
  std::memmove(out, ciphertext, written);
  if (!platform::isValidUtf8(ByteView(out, written))) return std::nullopt;
  return written;
}

bool aesOpenEnveloped(const OtpReader& reader, std::string_view keyText, PlainSink& sink) {
  KeyBytes key;
  if (!decodeKey(keyText, key)) return false;
  // The AES envelope text is `length` characters; its padding and so its decoded size come from
  // its last two.
  const std::size_t length = reader.size();
  if (length < 4 || length % 4 != 0) return false;
  std::uint8_t last[2];
  std::uint8_t scratch[2];
  if (!reader.read(length - 2, 2, last, scratch)) return false;
  const std::size_t padding = last[1] == '=' ? (last[0] == '=' ? 2 : 1) : 0;
  const std::size_t decoded = length / 4 * 3 - padding;
  if (decoded <= platform::kIvBytes) return false;
  const bool aligned = (decoded - platform::kIvBytes) % platform::kAesBlockBytes == 0;

  constexpr std::size_t kChars = platform::kPieceBytes;  // whole groups of four
  constexpr std::size_t kBytes = kChars / 4 * 3;
  platform::StackSecret<kChars> chars;
  platform::StackSecret<kChars> masked;
  platform::StackSecret<kBytes> bytes;
  platform::StackSecret<kBytes + 2 * platform::kAesBlockBytes> plain;
  platform::SecretArray<platform::kIvBytes> iv;
  std::size_t ivHeld = 0;
  AesCbcStream cipher;
  bool running = false;
  std::int32_t failure = platform::kAesSuccess;
  platform::Utf8Stream utf8;
  bool textOk = true;
  const auto hand = [&](const std::uint8_t* out, std::size_t n) {
    if (textOk && n > 0) textOk = utf8.feed(ByteView(out, n)) && sink.take(ByteView(out, n));
  };
  for (std::size_t at = 0; at < length; at += kChars) {
    const std::size_t count = std::min(kChars, length - at);
    std::uint8_t* const text = chars.use(count);
    if (!reader.read(at, count, text, masked.use(count))) return false;
    // "=" may stand only at the very end of the whole text.
    if (at + count < length && text[count - 1] == '=') return false;
    const auto inner =
        platform::Base64Reader::open(std::string_view(reinterpret_cast<char*>(text), count));
    if (!inner) return false;
    std::uint8_t* const raw = bytes.use(inner->size());
    if (!inner->read(0, inner->size(), raw)) return false;
    ByteView rest(raw, inner->size());
    if (ivHeld < platform::kIvBytes) {
      const std::size_t take = std::min(platform::kIvBytes - ivHeld, rest.size());
      std::memcpy(iv.data() + ivHeld, rest.data(), take);
      ivHeld += take;
      rest = rest.from(take);
      if (ivHeld == platform::kIvBytes && aligned) {
        failure = cipher.start(AesOperation::kDecrypt, key.view(), iv.view());
        running = failure == platform::kAesSuccess;
      }
    }
    if (running && !rest.empty()) {
      std::size_t written = 0;
      std::uint8_t* const out = plain.use(rest.size() + 2 * platform::kAesBlockBytes);
      failure = cipher.update(rest, out, &written);
      running = failure == platform::kAesSuccess;
      if (running) hand(out, written);
    }
  }
  if (!reader.readIgnored()) return false;
  // Every character checked: the cipher's failures are reported now, in aesDecrypt's order.
  if (!aligned) failure = platform::kAesAlignmentError;
  if (failure == platform::kAesSuccess) {
    std::size_t written = 0;
    std::uint8_t* const out = plain.use(platform::kAesBlockBytes);
    failure = cipher.finish(out, &written);
    if (failure == platform::kAesSuccess) hand(out, written);
  }
  if (failure != platform::kAesSuccess) {
    platform::writeDiagnosticLine("Decryption failed with status: ", failure);
    return false;
  }
  return textOk && utf8.finish();
}

std::optional<SecretBytes> aesDecrypt(std::string_view envelopeText, std::string_view keyText) {
  SecretBytes out(envelopeText.size() / 4 * 3);
  const auto written = aesDecryptInto(envelopeText, keyText, out.data(), out.size());
  if (!written) return std::nullopt;
  out.resize(*written);
  return out;
}

}  // namespace quorvane::codecs
