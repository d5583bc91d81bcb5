// computeClientHash on any three byte strings: deterministic, 64 lowercase hex digits when all
// three are UTF-8, absent otherwise, and blind to whitespace around the e-mail.
#include <string>

#include "fuzz_support.hpp"
#include "quorvane/quorvane.hpp"

using quorvane::fuzz::require;

namespace {

bool isClientHash(const std::string& text) {
  return text.size() == 64 && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The first two bytes say where the e-mail and the password end.
  if (size < 2) return 0;
  const std::string_view rest = quorvane::fuzz::asText(data + 2, size - 2);
  const std::size_t emailEnd = data[0] % (rest.size() + 1);
  const std::size_t passwordEnd = emailEnd + data[1] % (rest.size() - emailEnd + 1);
  const std::string_view email = rest.substr(0, emailEnd);
  const std::string_view password = rest.substr(emailEnd, passwordEnd - emailEnd);
  const std::string_view salt = rest.substr(passwordEnd);

  const auto hash = Quorvane::computeClientHash(email, password, salt);
  const bool valid = quorvane::fuzz::iconvAcceptsUtf8(email) &&
                     quorvane::fuzz::iconvAcceptsUtf8(password) &&
                     quorvane::fuzz::iconvAcceptsUtf8(salt);
  require(hash.has_value() == valid, "absent exactly when an argument is not UTF-8");
  if (!hash) return 0;
  require(isClientHash(*hash), "64 lowercase hex digits");
  require(Quorvane::computeClientHash(email, password, salt) == hash, "deterministic");
  const std::string padded = " \t\u3000" + std::string(email) + "\r\n\u00a0";
  require(Quorvane::computeClientHash(padded, password, salt) == hash,
          "whitespace around the e-mail is trimmed");
  return 0;
}
