#include "seeds/login_token.hpp"

#include "codecs/otp_envelope.hpp"

namespace quorvane::seeds {

// The outer text is never joined: its three pieces go to the outer envelope as they are.
std::optional<std::string> computeLoginBearerToken(std::string_view userId,
                                                   std::string_view clientHash) {
  const auto inner = codecs::otpEnvelopeText(clientHash);
  if (!inner) return std::nullopt;
  return codecs::otpEncodeJoined({userId, std::string_view(":"), *inner});
}

}  // namespace quorvane::seeds
