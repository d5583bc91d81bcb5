// The one-time-pad envelope: a text's UTF-8 bytes masked by a fresh random pad of the same
// length, stored as the pad followed by the masked bytes and carried as Base64.
//
// The envelope carries its own pad. It hides a text from casual view, nothing more: anyone who
// holds the envelope can open it, and nothing detects a changed envelope.
#ifndef QUORVANE_CODECS_OTP_ENVELOPE_HPP
#define QUORVANE_CODECS_OTP_ENVELOPE_HPP

#include <initializer_list>
#include <optional>
#include <string>

#include "platform/memory/result_text.hpp"
#include "platform/memory/secret.hpp"
#include "platform/text/base64.hpp"

namespace quorvane::codecs {

// xorBytes writes a[i] XOR b[i] to out[i] for every i below the shorter length, and returns that
// length. `out` may be `a` or `b` itself.
std::size_t xorBytes(platform::ByteView a, platform::ByteView b, std::uint8_t* out) noexcept;

// otpEncode writes to `out` the Base64 text of the envelope of `text` (2n bytes for n UTF-8
// bytes). False when the envelope would be longer than SIZE_MAX (checked before `text` is read),
// `text` is not valid UTF-8, the pad source fails or `out` cannot be allocated. The pad source is
// asked even for the empty text, whose envelope is the empty text.
[[nodiscard]] bool otpEncode(std::string_view text, platform::ResultText& out);

// otpEncodeJoined is otpEncode of the concatenation of `pieces`, which it never joins: a seed
// or a token hands over its fields and separators as they are. The concatenation's UTF-8 is
// checked piece by piece, which is the same check when, as there, the pieces are cut at ASCII
// separators.
[[nodiscard]] bool otpEncodeJoined(std::initializer_list<platform::ByteView> pieces,
                                   platform::ResultText& out);

// otpEnvelopeTextWithPad is otpEncode under a pad the caller drew from the pad source (as many
// bytes as the text has), with the envelope in a wiping buffer, for an envelope that goes on into
// another text; otpEncodeJoinedWithPad is otpEncodeJoined under such a pad. They serve a call
// that draws the pads of two envelopes at once. Absent (false) only when the text is not valid
// UTF-8 or `out` cannot be allocated.
[[nodiscard]] std::optional<platform::SecretBytes> otpEnvelopeTextWithPad(std::string_view text,
                                                                          const std::uint8_t* pad);
[[nodiscard]] bool otpEncodeJoinedWithPad(std::initializer_list<platform::ByteView> pieces,
                                          const std::uint8_t* pad, platform::ResultText& out);

// TextSource yields a text in order, for an envelope of bytes that are made as they are needed.
class TextSource {
 public:
  TextSource() noexcept = default;
  TextSource(const TextSource&) = delete;
  TextSource& operator=(const TextSource&) = delete;

  // next writes the next `count` bytes of the text to `out`. Returns false when it cannot.
  [[nodiscard]] virtual bool next(std::uint8_t* out, std::size_t count) noexcept = 0;

 protected:
  ~TextSource() = default;
};

// otpEncodeFrom writes to `out` the Base64 text of the envelope of the n bytes `source` yields,
// which the caller has checked to be valid UTF-8. False when the envelope would be longer than
// SIZE_MAX, when `out` cannot be allocated, when the pad source fails (then `source` is not
// asked) or when `source` does.
[[nodiscard]] bool otpEncodeFrom(std::size_t n, TextSource& source, platform::ResultText& out);

// OtpReader reads the bytes an envelope opens to in ranges, so that a caller can open a long
// envelope piece by piece without holding it. It views the envelope, which must outlive it.
// UTF-8 is not checked here: that is the caller's, over the whole opened text.
class OtpReader {
 public:
  // open checks the envelope's length and padding. Absent when it cannot be an envelope: not a
  // canonical Base64 length and padding, or fewer than 2 decoded bytes. The characters, the
  // unused bits of the last one included, are checked as they are read: a caller reads them all
  // (the ignored odd byte through readIgnored) before it trusts what it opened.
  // In line, as Base64Reader::measure is, so that the reader is not copied through memory.
  [[nodiscard]] static std::optional<OtpReader> open(std::string_view envelope) noexcept {
    // Every caller reads every byte, which checks the last group too.
    const auto reader = platform::Base64Reader::measure(envelope);
    if (!reader || reader->size() < 2) return std::nullopt;
    return OtpReader(*reader);
  }

  // size is the number of opened bytes.
  [[nodiscard]] std::size_t size() const noexcept { return reader_.size() / 2; }

  // read writes opened bytes offset to offset + count - 1 (within size()) to `out`, with
  // `masked` (count bytes) as scratch. Returns false when a character read is not in the
  // alphabet.
  [[nodiscard]] bool read(std::size_t offset, std::size_t count, std::uint8_t* out,
                          std::uint8_t* masked) const noexcept;

  // readIgnored checks the characters of the ignored odd last byte, if there is one.
  [[nodiscard]] bool readIgnored() const noexcept;

  // decodedSize is the number of bytes the whole envelope decodes to: 2 * size(), or one more.
  [[nodiscard]] std::size_t decodedSize() const noexcept { return reader_.size(); }

  // openWhole decodes the whole envelope into `buffer` (decodedSize() bytes) in one read and
  // unmasks the text into its first size() bytes, or into `out` (size() bytes), for short
  // envelopes; openInto writes the text to `out` (size() bytes), streaming through a small
  // buffer, for any. All return false when the envelope is not strict Base64 or the text is not
  // valid UTF-8; the buffers then hold bytes the caller must wipe or discard.
  [[nodiscard]] bool openWhole(std::uint8_t* buffer) const noexcept;
  [[nodiscard]] bool openWhole(std::uint8_t* buffer, std::uint8_t* out) const noexcept;
  [[nodiscard]] bool openInto(std::uint8_t* out) const noexcept;

 private:
  explicit OtpReader(const platform::Base64Reader& reader) noexcept : reader_(reader) {}
  platform::Base64Reader reader_;
};

// otpDecodeText writes to `out` the UTF-8 bytes held by an envelope: the first half of the
// decoded bytes XORed with the second, a trailing odd byte ignored, with nothing left behind.
// False when `envelope` is not strict Base64, decodes to fewer than 2 bytes or unmasks to bytes
// that are not valid UTF-8, and when `out` cannot be allocated.
[[nodiscard]] bool otpDecodeText(std::string_view envelope, platform::ResultText& out);

}  // namespace quorvane::codecs

#endif  // QUORVANE_CODECS_OTP_ENVELOPE_HPP
