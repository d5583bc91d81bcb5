#include "codecs/otp_envelope.hpp"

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

std::optional<std::string> otpEncode(std::string_view text) {
  const auto envelope = otpEnvelopeText(text);
  if (!envelope) return std::nullopt;
  return std::string(platform::asText(*envelope));
}

std::optional<SecretBytes> otpEnvelopeText(std::string_view text) {
  const ByteView plain(text);
  if (!platform::isValidUtf8(plain)) return std::nullopt;
  const std::size_t n = plain.size();
  // The pad is drawn straight into the envelope's first half, so it never exists elsewhere.
  SecretBytes envelope(2 * n);
  if (platform::securePadBytes(n, envelope.data()) != platform::kPadSuccess) return std::nullopt;
  xorBytes(plain, ByteView(envelope).first(n), envelope.data() + n);
  SecretBytes out;
  platform::appendBase64(out, envelope);
  return out;
}

std::optional<SecretBytes> otpDecode(std::string_view envelopeText) {
  auto envelope = platform::base64Decode(envelopeText);
  if (!envelope || envelope->size() < 2) return std::nullopt;
  const std::size_t half = envelope->size() / 2;
  const ByteView whole(*envelope);
  // Unmask in place over the pad half, then drop the rest.
  xorBytes(whole.first(half), whole.from(half), envelope->data());
  envelope->resize(half);
  if (!platform::isValidUtf8(*envelope)) return std::nullopt;
  return envelope;
}

}  // namespace quorvane::codecs
