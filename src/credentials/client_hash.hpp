// The client hash: SHA-256 applied eight times to the normalised e-mail, "_", the password and
// the salt, as lowercase hex text.
#ifndef QUORVANE_CREDENTIALS_CLIENT_HASH_HPP
#define QUORVANE_CREDENTIALS_CLIENT_HASH_HPP

#include <string_view>

#include "platform/memory/result_text.hpp"

namespace quorvane::credentials {

inline constexpr unsigned kClientHashRounds = 8;

// computeClientHash writes to `out` the 64 lowercase hex digits of the eighth chained SHA-256
// digest of the normalised e-mail (trimmed at both ends of general categories Zs, Zl and Zp, U+0009
// to U+000D and U+0085, then lowercased with the Unicode default full mapping, no normal form),
// "_", `password` and `salt` (each round over the raw 32 bytes of the one before). False when an
// argument is not valid UTF-8, the digest service fails or `out` cannot be allocated.
[[nodiscard]] bool computeClientHash(std::string_view email, std::string_view password,
                                     std::string_view salt, platform::ResultText& out);

}  // namespace quorvane::credentials

#endif  // QUORVANE_CREDENTIALS_CLIENT_HASH_HPP
