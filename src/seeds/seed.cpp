#include "seeds/seed.hpp"

#include "codecs/aes_envelope.hpp"
#include "codecs/otp_envelope.hpp"
#include "platform/base64.hpp"
#include "platform/digest.hpp"
#include "platform/unicode.hpp"

namespace quorvane::seeds {

using platform::ByteView;
using platform::SecretBytes;

namespace {

constexpr char kFieldSeparator = ':';
constexpr std::string_view kSeparator(":");
constexpr std::string_view kJoint("_");

// Opened seeds of up to this many bytes stay on the stack.
constexpr std::size_t kStackSeedBytes = 1024;

// secondField returns the text between the first ":" and the next ":" (or the end), or absent
// when the text holds no ":".
std::optional<ByteView> secondField(ByteView text) {
  const std::string_view all = platform::asText(text);
  const std::size_t first = all.find(kFieldSeparator);
  if (first == std::string_view::npos) return std::nullopt;
  const std::string_view rest = all.substr(first + 1);
  return ByteView(rest.substr(0, rest.find(kFieldSeparator)));
}

// OpenedText holds the bytes an envelope opens to: on the stack when short, else on the heap;
// wiped either way.
class OpenedText {
 public:
  explicit OpenedText(std::size_t n) : size_(n) {
    if (n > kStackSeedBytes) heap_.resize(n);
  }
  std::uint8_t* data() noexcept { return heap_.empty() ? stack_.use(size_) : heap_.data(); }
  ByteView view() noexcept { return ByteView(data(), size_); }

 private:
  std::size_t size_;
  platform::StackSecret<kStackSeedBytes> stack_;
  SecretBytes heap_;
};

}  // namespace

// Neither seed text is joined: the digest and the envelopes take its pieces as they are.
std::optional<std::string> encodeSeed(std::string_view email, std::string_view password) {
  platform::Sha256Stream sha;
  sha.update(email);
  sha.update(kJoint);
  sha.update(password);
  platform::Sha256Bytes digest;
  const platform::ScopedWipe wipeDigest(digest);
  if (!sha.finishChain(1, digest)) return std::nullopt;
  char digestText[platform::base64EncodedSize(platform::kSha256Bytes)];
  const platform::ScopedWipe wipeText(digestText);
  {
    platform::Base64Writer writer(digestText);
    writer.write(ByteView(digest.data(), digest.size()));
    writer.finish();
  }
  return codecs::otpEncodeJoined(
      {email, kJoint, password, kSeparator, std::string_view(digestText, sizeof digestText)});
}

std::optional<std::string> encodeSeed(std::string_view email, std::string_view password,
                                      std::string_view hashKey) {
  return codecs::otpSealedEnvelope({email, kJoint, password, kSeparator, hashKey}, hashKey);
}

std::optional<std::string> decodeSeed(std::string_view otpKey) {
  const auto n = codecs::otpOpenedSize(otpKey);
  if (!n) return std::nullopt;
  OpenedText text(*n);
  if (!codecs::otpOpen(otpKey, text.data())) return std::nullopt;
  const auto field = secondField(text.view());
  if (!field) return std::nullopt;
  return std::string(platform::asText(*field));
}

bool decodeSeed(std::string_view otpKey, std::string_view hashKey) {
  const auto n = codecs::otpOpenedSize(otpKey);
  if (!n) return false;
  OpenedText sealed(*n);
  if (!codecs::otpOpen(otpKey, sealed.data())) return false;
  // The AES envelope's bytes are fewer than its characters, so a buffer of its length holds them.
  OpenedText text(*n);
  const auto length =
      codecs::aesDecryptInto(platform::asText(sealed.view()), hashKey, text.data(), *n);
  if (!length) return false;
  const auto field = secondField(ByteView(text.data(), *length));
  return field && platform::canonicallyEqual(*field, ByteView(hashKey));
}

}  // namespace quorvane::seeds
