// Both decodeSeed forms, on any text and on zero-pad envelopes of the fuzzer's bytes, under a
// fixed usable key and a fixed unusable one.
#include <string>

#include "codecs/aes_envelope.hpp"
#include "fuzz_support.hpp"
#include "platform/text/base64.hpp"
#include "quorvane/quorvane.hpp"
#include "support/aes_seal.hpp"

using quorvane::fuzz::kKeyText;
using quorvane::fuzz::kShortKeyText;
using quorvane::fuzz::require;

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  quorvane::fuzz::silenceStdout();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = quorvane::fuzz::asText(data, size);

  const auto field = Quorvane::decodeSeed(text);
  if (field) require(Quorvane::otpDecode(text).has_value(), "a field comes from an envelope");
  (void)Quorvane::decodeSeed(text, kKeyText);
  require(!Quorvane::decodeSeed(text, kShortKeyText), "an unusable key never verifies");

  // The fuzzer's bytes as the text inside an envelope.
  quorvane::platform::SecretBytes envelope(size, 0);
  envelope.insert(envelope.end(), data, data + size);
  const std::string wrapped = quorvane::platform::base64Encode(envelope);

  std::optional<std::string> expected;
  if (size > 0 && quorvane::fuzz::iconvAcceptsUtf8(text)) {
    if (const auto first = text.find(':'); first != std::string_view::npos) {
      const auto rest = text.substr(first + 1);
      expected = std::string(rest.substr(0, rest.find(':')));
    }
  }
  require(Quorvane::decodeSeed(wrapped) == expected, "the second field, or absent");

  // The same bytes as an AES envelope text inside the one-time-pad envelope.
  const bool verified = Quorvane::decodeSeed(wrapped, kKeyText);
  if (verified) {
    const auto opened = quorvane::codecs::aesDecrypt(text, kKeyText);
    require(opened.has_value(), "a verified seed opens under its key");
  }
  require(!Quorvane::decodeSeed(wrapped, kShortKeyText), "an unusable key never verifies");

  // The fuzzer's bytes as the keyed seed text, sealed properly: it verifies when its second
  // field is the key text itself, and never without a second field.
  if (const auto sealed = quorvane::test::aesSeal(text, kKeyText)) {
    const auto seed = Quorvane::otpEncode(*sealed);
    require(seed.has_value(), "the pad source does not fail");
    const bool ok = Quorvane::decodeSeed(*seed, kKeyText);
    if (!expected) require(!ok, "no second field, no verification");
    if (expected == kKeyText) require(ok, "the key text as second field verifies");
    require(!Quorvane::decodeSeed(*seed, kShortKeyText), "an unusable key never verifies");
  } else {
    require(!quorvane::fuzz::iconvAcceptsUtf8(text), "every UTF-8 text seals");
  }
  return 0;
}
