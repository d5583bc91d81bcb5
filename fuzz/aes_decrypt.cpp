// Opening AES envelopes: any text as the envelope text, and the fuzzer's bytes as the decoded
// envelope so that the cipher itself sees them.
#include <string>

#include "codecs/aes_envelope.hpp"
#include "fuzz_support.hpp"
#include "platform/text/base64.hpp"
#include "support/aes_seal.hpp"

using quorvane::codecs::aesDecrypt;
using quorvane::fuzz::kKeyText;
using quorvane::fuzz::kShortKeyText;
using quorvane::fuzz::require;

namespace {

void open(std::string_view envelopeText) {
  require(!aesDecrypt(envelopeText, kShortKeyText), "an unusable key never opens");
  const auto opened = aesDecrypt(envelopeText, kKeyText);
  if (!opened) return;
  const std::string_view text = quorvane::platform::asText(*opened);
  require(quorvane::fuzz::iconvAcceptsUtf8(text), "an opened envelope is UTF-8");
  const auto resealed = quorvane::test::aesSeal(text, kKeyText);
  require(resealed.has_value(), "an opened text seals again");
  const auto reopened = aesDecrypt(*resealed, kKeyText);
  require(reopened && *reopened == *opened, "a resealed text opens to itself");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  quorvane::fuzz::silenceStdout();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  open(quorvane::fuzz::asText(data, size));
  open(quorvane::platform::base64Encode(quorvane::platform::ByteView(data, size)));
  return 0;
}
