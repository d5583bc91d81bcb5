// UTF-8 validation against glibc's iconv and ICU's converter, and the facade's use of it.
#include <unicode/ustring.h>

#include <algorithm>
#include <vector>

#include "fuzz_support.hpp"
#include "platform/text/utf8.hpp"
#include "quorvane/quorvane.hpp"

using quorvane::fuzz::require;

namespace {

bool icuAcceptsUtf8(std::string_view bytes) {
  // UTF-16 needs at most one unit per UTF-8 byte (a 4-byte character takes 2 units), so the output
  // fits, with one unit spare for the terminating NUL, and a failure status means malformed input.
  std::vector<UChar> units(bytes.size() + 1);
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = 0;
  u_strFromUTF8(units.data(), static_cast<int32_t>(units.size()), &length, bytes.data(),
                static_cast<int32_t>(bytes.size()), &status);
  return U_SUCCESS(status);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = quorvane::fuzz::asText(data, size);
  const bool valid = quorvane::platform::isValidUtf8(quorvane::platform::ByteView(data, size));
  require(valid == quorvane::fuzz::iconvAcceptsUtf8(text), "agrees with iconv");
  require(valid == icuAcceptsUtf8(text), "agrees with ICU");
  // For empty input all_of is true, so isAscii must accept the empty text.
  require(quorvane::platform::isAscii(text) ==
              std::all_of(data, data + size, [](std::uint8_t c) { return c < 0x80; }),
          "isAscii");
  // Empty input counts as valid and must give a present, empty envelope. A pad that cannot be
  // drawn would also trip this check.
  require(Quorvane::otpEncode(text).has_value() == valid, "otpEncode takes exactly UTF-8");
  return 0;
}
