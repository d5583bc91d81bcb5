#include "seeds/login_token.hpp"

#include "codecs/envelope_sizes.hpp"
#include "codecs/otp_envelope.hpp"
#include "platform/memory/pieces.hpp"
#include "platform/random.hpp"
#include "platform/text/utf8.hpp"

namespace quorvane::seeds {

// Both pads of a usual token fit on the stack.
using platform::kShortTextBytes;

namespace {

// OpenedText holds the opened outer text, which holds the client hash's envelope, in a buffer
// that wipes it.
class OpenedText final : public platform::ResultText {
 public:
  char* allocate(std::size_t n) noexcept override {
    try {
      bytes_ = platform::unwrittenSecretBytes(n);
    } catch (...) {
      return nullptr;
    }
    static char none = 0;
    return n == 0 ? &none : reinterpret_cast<char*>(bytes_.data());
  }
  [[nodiscard]] std::string_view text() const noexcept {
    return platform::asText(platform::ByteView(bytes_));
  }

 private:
  platform::SecretBytes bytes_;
};

}  // namespace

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

// The user id may hold ":" itself; the inner envelope's Base64 never does, so the last ":" is
// the one the token was built with.
bool openLoginBearerToken(std::string_view token, platform::ResultText& userId,
                          platform::ResultText& clientHash) {
  OpenedText opened;
  if (!codecs::otpDecodeText(token, opened)) return false;
  const std::string_view text = opened.text();
  const std::size_t colon = text.rfind(':');
  if (colon == std::string_view::npos) return false;
  return codecs::otpDecodeText(text.substr(colon + 1), clientHash) &&
         userId.assign(text.substr(0, colon));
}

}  // namespace quorvane::seeds
