// The AES envelope: a fresh 16-byte IV followed by the AES-256-CBC ciphertext (PKCS#7) of a
// text's UTF-8 bytes under a caller's 32-byte key, carried as Base64.
//
// The envelope is unauthenticated: it hides the text from whoever lacks the key, but nothing
// detects a changed envelope (a flipped IV bit flips the same bit of the opened text).
#ifndef QUORVANE_CODECS_AES_ENVELOPE_HPP
#define QUORVANE_CODECS_AES_ENVELOPE_HPP

#include <initializer_list>
#include <optional>
#include <string>

#include "codecs/otp_envelope.hpp"
#include "platform/memory/secret.hpp"

namespace quorvane::codecs {

// otpSealedEnvelope writes to `out` otpEncode of the AES envelope of the concatenation of
// `pieces` (cut at ASCII separators, as otpEncodeJoined takes them) under the key text `keyText`
// (the Base64 text of exactly 32 bytes), made in one stream: neither the text nor the AES
// envelope is ever held whole. False, silently, when either envelope would be longer than
// SIZE_MAX, the key text is not that or the text is not valid UTF-8; the IV is drawn only after
// these checks. False also when the IV cannot be drawn, when the cipher fails, which also writes
// "Encryption failed with status: " and the status as one line on standard output, and then as
// otpEncode is (the result's allocation, the pad).
[[nodiscard]] bool otpSealedEnvelope(std::initializer_list<platform::ByteView> pieces,
                                     std::string_view keyText, platform::ResultText& out);

// aesDecrypt returns the UTF-8 bytes sealed in `envelopeText` under `keyText`. Absent, silently,
// when the key text is not the Base64 text of 32 bytes (checked first), the envelope is not
// strict Base64 or stands for 16 bytes or fewer, or the opened bytes are not valid UTF-8. When
// the cipher fails (a ciphertext that is not whole blocks, padding that does not check) it also
// writes "Decryption failed with status: " and the status as one line on standard output.
[[nodiscard]] std::optional<platform::SecretBytes> aesDecrypt(std::string_view envelopeText,
                                                              std::string_view keyText);

// PlainSink takes an opened text piece by piece.
class PlainSink {
 public:
  PlainSink() noexcept = default;
  PlainSink(const PlainSink&) = delete;
  PlainSink& operator=(const PlainSink&) = delete;
  // take receives the next piece; false stops the opening.
  virtual bool take(platform::ByteView piece) = 0;

 protected:
  ~PlainSink() = default;
};

// aesOpenEnveloped is aesDecrypt of the text a one-time-pad envelope opens to, read through
// `reader` in pieces and handed to `sink` in pieces, so that neither the AES envelope nor the
// opened text is ever held whole. Returns true when everything opened: the envelope's and the
// AES envelope's strict Base64, the cipher (whose failures print aesDecrypt's line, and only
// once every character has been checked), the UTF-8 of the whole text; the sink has then seen
// all of it, and otherwise a part of it.
[[nodiscard]] bool aesOpenEnveloped(const OtpReader& reader, std::string_view keyText,
                                    PlainSink& sink);

// aesDecryptInto is aesDecrypt into the caller's `out` of `capacity` bytes, which must hold the
// envelope's decoded bytes (its character count is always enough). Returns the number of opened
// bytes, or absent as aesDecrypt does (and also when `capacity` is too small); `out` then holds
// bytes the caller must wipe or discard.
[[nodiscard]] std::optional<std::size_t> aesDecryptInto(std::string_view envelopeText,
                                                        std::string_view keyText, std::uint8_t* out,
                                                        std::size_t capacity);

}  // namespace quorvane::codecs

#endif  // QUORVANE_CODECS_AES_ENVELOPE_HPP
