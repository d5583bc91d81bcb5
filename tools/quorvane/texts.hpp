// Recognising Quorvane's texts and opening what can be opened, for `inspect` and `demo`.
#ifndef QUORVANE_TOOLS_TEXTS_HPP
#define QUORVANE_TOOLS_TEXTS_HPP

#include "report.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quorvane::tool {

// decodeBase64 decodes strict Base64 (standard alphabet, "=" padding, no other character, zero
// unused bits), as the library does; absent otherwise.
std::optional<std::string> decodeBase64(std::string_view text);

// isLowerHex tells whether a text is exactly `digits` lowercase hex digits.
bool isLowerHex(std::string_view text, std::size_t digits) noexcept;

// isKeyText tells whether a text is the Base64 text of exactly 32 bytes.
bool isKeyText(std::string_view text);

// seedAccount splits the text before a seed's key part, e-mail "_" password, at the first "_"
// after the first "@" (or at the first "_" when there is none after it). The split is a guess:
// nothing in a seed marks where the e-mail ends.
struct Account {
  std::string_view email;
  std::string_view password;
};
Account seedAccount(std::string_view base) noexcept;

// Inspection is what `inspect` found: a short kind name, and whether the text was recognised.
struct Inspection {
  std::string kind;  // key_text, salt_or_client_hash, plain_seed, keyed_seed,
                     // login_bearer_token, otp_envelope, unknown
  Report report;
};

// inspectText says what `text` is and opens what it can; `key` opens a keyed seed.
Inspection inspectText(std::string_view text, std::optional<std::string_view> key);

}  // namespace quorvane::tool

#endif  // QUORVANE_TOOLS_TEXTS_HPP
