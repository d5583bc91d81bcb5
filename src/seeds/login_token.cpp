#include "seeds/login_token.hpp"

#include "codecs/envelope_sizes.hpp"
#include "codecs/otp_envelope.hpp"

namespace quorvane::seeds {

std::optional<std::string> computeLoginBearerToken(std::string_view userId,
                                                   std::string_view clientHash) {
  if (!codecs::loginTokenSize(userId.size(), clientHash.size())) return std::nullopt;
  const auto inner = codecs::otpEnvelopeText(clientHash);
  if (!inner) return std::nullopt;
  platform::SecretBytes text;
  text.reserve(userId.size() + 1 + inner->size());
  platform::append(text, userId);
  text.push_back(':');
  platform::append(text, *inner);
  return codecs::otpEncode(platform::asText(text));
}

}  // namespace quorvane::seeds
