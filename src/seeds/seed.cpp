#include "seeds/seed.hpp"

#include "codecs/aes_envelope.hpp"
#include "codecs/envelope_sizes.hpp"
#include "codecs/otp_envelope.hpp"
#include "platform/base64.hpp"
#include "platform/digest.hpp"
#include "platform/unicode.hpp"

namespace quorvane::seeds {

using platform::ByteView;
using platform::SecretBytes;

namespace {

constexpr char kFieldSeparator = ':';

// baseText joins e-mail, "_" and password.
SecretBytes baseText(std::string_view email, std::string_view password, std::size_t extra) {
  SecretBytes text;
  text.reserve(email.size() + 1 + password.size() + 1 + extra);
  platform::append(text, email);
  text.push_back('_');
  platform::append(text, password);
  return text;
}

// secondField returns the text between the first ":" and the next ":" (or the end), or absent
// when the text holds no ":".
std::optional<ByteView> secondField(ByteView text) {
  const std::string_view all = platform::asText(text);
  const std::size_t first = all.find(kFieldSeparator);
  if (first == std::string_view::npos) return std::nullopt;
  const std::string_view rest = all.substr(first + 1);
  return ByteView(rest.substr(0, rest.find(kFieldSeparator)));
}

}  // namespace

static_assert(platform::base64EncodedSize(platform::kSha256Bytes) == codecs::kDigestTextBytes);

std::optional<std::string> encodeSeed(std::string_view email, std::string_view password) {
  if (!codecs::plainSeedSize(email.size(), password.size())) return std::nullopt;
  SecretBytes text = baseText(email, password, codecs::kDigestTextBytes);
  platform::Sha256Bytes digest;
  const platform::ScopedWipe wipeDigest(digest);
  if (!platform::sha256Digest(text, digest)) return std::nullopt;
  text.push_back(kFieldSeparator);
  if (!platform::appendBase64(text, ByteView(digest.data(), digest.size()))) return std::nullopt;
  return codecs::otpEncode(platform::asText(text));
}

std::optional<std::string> encodeSeed(std::string_view email, std::string_view password,
                                      std::string_view hashKey) {
  if (!codecs::keyedSeedSize(email.size(), password.size(), hashKey.size())) return std::nullopt;
  SecretBytes text = baseText(email, password, hashKey.size());
  text.push_back(kFieldSeparator);
  platform::append(text, hashKey);
  const auto sealed = codecs::aesEnvelopeText(platform::asText(text), hashKey);
  if (!sealed) return std::nullopt;
  return codecs::otpEncode(platform::asText(*sealed));
}

std::optional<std::string> decodeSeed(std::string_view otpKey) {
  const auto text = codecs::otpDecode(otpKey);
  if (!text) return std::nullopt;
  const auto field = secondField(*text);
  if (!field) return std::nullopt;
  return std::string(platform::asText(*field));
}

bool decodeSeed(std::string_view otpKey, std::string_view hashKey) {
  const auto sealed = codecs::otpDecode(otpKey);
  if (!sealed) return false;
  const auto text = codecs::aesDecrypt(platform::asText(*sealed), hashKey);
  if (!text) return false;
  const auto field = secondField(*text);
  return field && platform::canonicallyEqual(*field, ByteView(hashKey));
}

}  // namespace quorvane::seeds
