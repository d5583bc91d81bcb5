#include "seeds/seed.hpp"

#include <algorithm>

#include "codecs/aes_envelope.hpp"
#include "codecs/envelope_sizes.hpp"
#include "codecs/otp_envelope.hpp"
#include "platform/digest.hpp"
#include "platform/memory/pieces.hpp"
#include "platform/text/base64.hpp"
#include "platform/text/utf8.hpp"
#include "platform/unicode.hpp"

namespace quorvane::seeds {

using platform::ByteView;
using platform::SecretBytes;

namespace {

constexpr char kFieldSeparator = ':';
constexpr std::string_view kSeparator(":");
constexpr std::string_view kJoint("_");

// Short seeds (kShortTextBytes) are opened on the stack; long ones in pieces of kPieceBytes.
using platform::kPieceBytes;
using platform::kShortTextBytes;

// secondField returns the text between the first ":" and the next ":" (or the end), or absent
// when the text holds no ":".
std::optional<ByteView> secondField(ByteView text) {
  platform::ByteReader fields(text);
  if (!fields.until(kFieldSeparator)) return std::nullopt;
  if (const auto second = fields.until(kFieldSeparator)) return second;
  return fields.rest();
}

// Short seeds are opened on the stack, in one buffer that holds the whole decoded envelope and
// is wiped once.
using ShortSeed = platform::StackSecret<2 * kShortTextBytes + 1>;

// Long seeds are opened in pieces, and nothing of their size is held: only the second field,
// which is the result (or is compared with the key).

// SecondField collects the second ":"-separated field of a text given in pieces, in a wiping
// buffer: it may be the key text, and growing it frees the storage it outgrows. Either way of
// opening a long seed hands it the pieces, and it takes them all.
class SecondField final : public codecs::PlainSink {
 public:
  bool take(ByteView bytes) override {
    std::string_view rest = platform::asText(bytes);
    if (state_ == kBefore) {
      const std::size_t colon = rest.find(kFieldSeparator);
      if (colon == std::string_view::npos) return true;
      state_ = kIn;
      rest = rest.substr(colon + 1);
    }
    if (state_ == kIn) {
      const std::size_t colon = rest.find(kFieldSeparator);
      platform::append(field_, rest.substr(0, colon));
      if (colon != std::string_view::npos) state_ = kAfter;
    }
    return true;
  }

  [[nodiscard]] bool found() const noexcept { return state_ != kBefore; }
  [[nodiscard]] ByteView view() const noexcept { return ByteView(field_); }

 private:
  enum State { kBefore, kIn, kAfter };
  State state_ = kBefore;
  SecretBytes field_;
};

// openLong feeds the opened text of a long seed to `sink` piece by piece and checks its UTF-8;
// false when the envelope is not strict Base64, the text is not UTF-8, or the sink says so.
bool openLong(const codecs::OtpReader& reader, codecs::PlainSink& sink) {
  platform::StackSecret<kPieceBytes> opened;
  platform::StackSecret<kPieceBytes> masked;
  platform::Utf8Stream utf8;
  for (std::size_t at = 0; at < reader.size(); at += kPieceBytes) {
    const std::size_t count = std::min(kPieceBytes, reader.size() - at);
    std::uint8_t* const piece = opened.use(count);
    if (!reader.read(at, count, piece, masked.use(count))) return false;
    if (!utf8.feed(ByteView(piece, count)) || !sink.take(ByteView(piece, count))) return false;
  }
  return reader.readIgnored() && utf8.finish();
}

}  // namespace

// Neither seed text is joined: the digest and the envelopes take its pieces as they are.
static_assert(*platform::base64EncodedSize(platform::kSha256Bytes) == codecs::kDigestTextBytes);

bool encodeSeed(std::string_view email, std::string_view password, platform::ResultText& out) {
  if (!codecs::plainSeedSize(email.size(), password.size())) return false;
  platform::Sha256Stream sha;
  sha.update(email);
  sha.update(kJoint);
  sha.update(password);
  platform::Sha256Bytes digest;
  if (!sha.finishChain(1, digest)) return false;
  platform::SecretArray<codecs::kDigestTextBytes, char> digestText;
  {
    platform::Base64Writer writer(digestText.data());
    writer.write(digest.view());
    writer.finish();
  }
  return codecs::otpEncodeJoined({email, kJoint, password, kSeparator, digestText.view()}, out);
}

bool encodeSeed(std::string_view email, std::string_view password, std::string_view hashKey,
                platform::ResultText& out) {
  if (!codecs::keyedSeedSize(email.size(), password.size(), hashKey.size())) return false;
  return codecs::otpSealedEnvelope({email, kJoint, password, kSeparator, hashKey}, hashKey, out);
}

bool decodeSeed(std::string_view otpKey, platform::ResultText& out) {
  const auto reader = codecs::OtpReader::open(otpKey);
  if (!reader) return false;
  // The field's length is known only once the seed is open, so it is copied into the result.
  if (reader->size() > kShortTextBytes) {
    SecondField field;
    return openLong(*reader, field) && field.found() && out.assign(field.view());
  }
  ShortSeed buffer;
  std::uint8_t* const bytes = buffer.use(reader->decodedSize());
  if (!reader->openWhole(bytes)) return false;
  const auto field = secondField(ByteView(bytes, reader->size()));
  return field && out.assign(*field);
}

bool decodeSeed(std::string_view otpKey, std::string_view hashKey) {
  const auto reader = codecs::OtpReader::open(otpKey);
  if (!reader) return false;
  if (reader->size() > kShortTextBytes) {
    SecondField field;
    return codecs::aesOpenEnveloped(*reader, hashKey, field) && field.found() &&
           platform::canonicallyEqual(field.view(), ByteView(hashKey));
  }
  // The AES envelope text opens into the first half of the buffer; its bytes, fewer than its
  // characters, are decoded and decrypted in the second.
  const std::size_t n = reader->size();
  ShortSeed buffer;
  std::uint8_t* const bytes = buffer.use(reader->decodedSize());
  if (!reader->openWhole(bytes)) return false;
  const auto length = codecs::aesDecryptInto(platform::asText(ByteView(bytes, n)), hashKey,
                                             bytes + n, reader->decodedSize() - n);
  if (!length) return false;
  const auto field = secondField(ByteView(bytes + n, *length));
  return field && platform::canonicallyEqual(*field, ByteView(hashKey));
}

}  // namespace quorvane::seeds
