#include "codecs/aes_envelope.hpp"

#include <cstring>

#include "codecs/envelope_sizes.hpp"
#include "platform/base64.hpp"
#include "platform/cipher.hpp"
#include "platform/diagnostic.hpp"
#include "platform/random.hpp"
#include "platform/utf8.hpp"

namespace quorvane::codecs {

using platform::AesOperation;
using platform::ByteView;
using platform::SecretBytes;

namespace {

// decodeKey returns the key bytes of a key text, or absent when it is not the strict Base64
// text of exactly 32 bytes.
std::optional<SecretBytes> decodeKey(std::string_view keyText) {
  auto key = platform::base64Decode(keyText);
  if (!key || key->size() != platform::kAesKeyBytes) return std::nullopt;
  return key;
}

}  // namespace

std::optional<std::string> aesEncrypt(std::string_view text, std::string_view keyText) {
  const auto envelope = aesEnvelopeText(text, keyText);
  if (!envelope) return std::nullopt;
  return std::string(platform::asText(*envelope));
}

std::optional<SecretBytes> aesEnvelopeText(std::string_view text, std::string_view keyText) {
  const auto key = decodeKey(keyText);
  if (!key) return std::nullopt;
  const ByteView plain(text);
  if (!aesEnvelopeSize(plain.size()) || !platform::isValidUtf8(plain)) return std::nullopt;

  // The envelope buffer is IV, then room for the cipher's output, the padded ciphertext.
  SecretBytes envelope(*aesEnvelopeBytes(plain.size()));
  std::uint8_t* const iv = envelope.data();
  std::uint8_t* const output = envelope.data() + platform::kIvBytes;
  if (!platform::randomByteArray(iv, platform::kIvBytes)) return std::nullopt;
  std::size_t written = 0;
  const std::int32_t status =
      platform::aesCbcCrypt(AesOperation::kEncrypt, *key, ByteView(iv, platform::kIvBytes), plain,
                            output, envelope.size() - platform::kIvBytes, &written);
  if (status != platform::kAesSuccess) {
    platform::writeDiagnosticLine("Encryption failed with status: ", status);
    return std::nullopt;
  }
  SecretBytes out;
  if (!platform::appendBase64(out, ByteView(envelope.data(), platform::kIvBytes + written))) {
    return std::nullopt;
  }
  return out;
}

std::optional<SecretBytes> aesDecrypt(std::string_view envelopeText, std::string_view keyText) {
  const auto key = decodeKey(keyText);
  if (!key) return std::nullopt;
  auto envelope = platform::base64Decode(envelopeText);
  if (!envelope || envelope->size() <= platform::kIvBytes) return std::nullopt;

  // The ciphertext is decrypted in place: the plaintext is never longer, so the decoded
  // envelope serves as the output buffer and no second buffer of its size is needed.
  std::uint8_t iv[platform::kIvBytes];
  const platform::ScopedWipe wipeIv(iv);
  std::memcpy(iv, envelope->data(), sizeof iv);
  std::uint8_t* const ciphertext = envelope->data() + platform::kIvBytes;
  const std::size_t m = envelope->size() - platform::kIvBytes;
  std::size_t written = 0;
  const std::int32_t status =
      platform::aesCbcCrypt(AesOperation::kDecrypt, *key, ByteView(iv, sizeof iv),
                            ByteView(ciphertext, m), ciphertext, m, &written);
  if (status != platform::kAesSuccess) {
    platform::writeDiagnosticLine("Decryption failed with status: ", status);
    return std::nullopt;
  }
  // The plaintext moves to the front; what is left behind is wiped when the buffer goes.
  std::memmove(envelope->data(), ciphertext, written);
  envelope->resize(written);
  if (!platform::isValidUtf8(*envelope)) return std::nullopt;
  return envelope;
}

}  // namespace quorvane::codecs
