// AES envelopes as the library makes them: the keyed seed's sealer (otpSealedEnvelope) streams
// its AES envelope into a one-time-pad envelope, which aesSeal opens again.
#ifndef QUORVANE_TESTS_AES_SEAL_HPP
#define QUORVANE_TESTS_AES_SEAL_HPP

#include <optional>
#include <string>
#include <string_view>

#include "codecs/aes_envelope.hpp"
#include "platform/memory/result_text.hpp"
#include "quorvane/quorvane.hpp"

namespace quorvane::test {

// aesSeal returns the AES envelope of `text` under the key text `keyText`, absent when the
// sealer refuses them (or its IV, pad or cipher fails).
inline std::optional<std::string> aesSeal(std::string_view text, std::string_view keyText) {
  const auto enveloped = platform::resultString([&](platform::ResultText& out) {
    return codecs::otpSealedEnvelope({platform::ByteView(text)}, keyText, out);
  });
  if (!enveloped) return std::nullopt;
  return Quorvane::otpDecode(*enveloped);
}

}  // namespace quorvane::test

#endif  // QUORVANE_TESTS_AES_SEAL_HPP
