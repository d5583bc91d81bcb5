#include "seeds/login_token.hpp"

#include "codecs/otp_envelope.hpp"
#include "platform/base64.hpp"
#include "platform/random.hpp"
#include "platform/utf8.hpp"

namespace quorvane::seeds {

namespace {

// Both pads of a usual token fit on the stack.
constexpr std::size_t kStackPadBytes = 512;

}  // namespace

// Both pads come from one call of the pad source, drawn once both texts are known to be valid;
// the outer text is never joined: its three pieces go to the outer envelope as they are.
std::optional<std::string> computeLoginBearerToken(std::string_view userId,
                                                   std::string_view clientHash) {
  if (!platform::isValidUtf8(userId) || !platform::isValidUtf8(clientHash)) return std::nullopt;
  const std::size_t inner = clientHash.size();
  const std::size_t outer = userId.size() + 1 + platform::base64EncodedSize(2 * inner);
  platform::StackSecret<kStackPadBytes> stackPads;
  platform::SecretBytes heapPads;
  std::uint8_t* pads = nullptr;
  if (inner + outer <= kStackPadBytes) {
    pads = stackPads.use(inner + outer);
  } else {
    heapPads.resize(inner + outer);
    pads = heapPads.data();
  }
  if (platform::securePadBytes(inner + outer, pads) != platform::kPadSuccess) return std::nullopt;
  const auto innerText = codecs::otpEnvelopeTextWithPad(clientHash, pads);
  if (!innerText) return std::nullopt;
  return codecs::otpEncodeJoinedWithPad({userId, std::string_view(":"), *innerText}, pads + inner);
}

}  // namespace quorvane::seeds
