// otpDecode on any text, and on envelopes whose pad is all zero so that the fuzzer's bytes are
// the unmasked text itself.
#include <string>

#include "fuzz_support.hpp"
#include "platform/text/base64.hpp"
#include "quorvane/quorvane.hpp"

using quorvane::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = quorvane::fuzz::asText(data, size);

  if (const auto opened = Quorvane::otpDecode(text)) {
    require(quorvane::fuzz::iconvAcceptsUtf8(*opened), "an opened envelope is UTF-8");
    const std::size_t padding = text.size() - text.find_last_not_of('=') - 1;
    require(opened->size() == (text.size() / 4 * 3 - padding) / 2, "opened size is half");
    if (!opened->empty()) {
      const auto again = Quorvane::otpEncode(*opened);
      require(again && Quorvane::otpDecode(*again) == opened, "re-encoding round trips");
    }
  }

  // Zero pad, the input as masked bytes, and an odd trailing byte that must be ignored.
  quorvane::platform::SecretBytes envelope(size, 0);
  envelope.insert(envelope.end(), data, data + size);
  const auto expected = size > 0 && quorvane::fuzz::iconvAcceptsUtf8(text)
                            ? std::optional<std::string>(text)
                            : std::nullopt;
  require(Quorvane::otpDecode(quorvane::platform::base64Encode(envelope)) == expected,
          "a zero-pad envelope opens to its second half exactly when that is UTF-8");
  envelope.push_back(0xA5);
  require(Quorvane::otpDecode(quorvane::platform::base64Encode(envelope)) == expected,
          "the odd trailing byte is ignored");
  return 0;
}
