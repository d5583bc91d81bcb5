#include "seeds/login_token.hpp"

#include "codecs/envelope_sizes.hpp"
#include "codecs/otp_envelope.hpp"
#include "platform/memory/pieces.hpp"
#include "platform/random.hpp"
#include "platform/text/utf8.hpp"

namespace quorvane::seeds {

// Both pads of a usual token fit on the stack.
using platform::kShortTextBytes;

// Both pads come from one call of the pad source, drawn once both texts are known to be valid;
// the outer text is never joined: its three pieces go to the outer envelope as they are.
bool computeLoginBearerToken(std::string_view userId, std::string_view clientHash,
                             platform::ResultText& out) {
  if (!codecs::loginTokenSize(userId.size(), clientHash.size())) return false;
  if (!platform::isValidUtf8(userId) || !platform::isValidUtf8(clientHash)) return false;
  const std::size_t inner = clientHash.size();
  const std::size_t outer = userId.size() + 1 + *codecs::otpEnvelopeSize(inner);
  const auto both = platform::checkedSum(inner, outer);
  if (!both) return false;
  platform::StackSecret<kShortTextBytes> stackPads;
  platform::SecretBytes heapPads;
  std::uint8_t* pads = nullptr;
  if (*both <= kShortTextBytes) {
    pads = stackPads.use(*both);
  } else {
    heapPads.resize(*both);
    pads = heapPads.data();
  }
  if (platform::securePadBytes(*both, pads) != platform::kPadSuccess) return false;
  const auto innerText = codecs::otpEnvelopeTextWithPad(clientHash, pads);
  if (!innerText) return false;
  return codecs::otpEncodeJoinedWithPad({userId, std::string_view(":"), *innerText}, pads + inner,
                                        out);
}

}  // namespace quorvane::seeds
