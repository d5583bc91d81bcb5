// Seeds: an e-mail and password bound to their own digest (a plain seed) or to a caller's AES
// key under which they are also encrypted (a keyed seed).
//
// Seed text: e-mail "_" password ":" key part, joined with no escaping. The key part is the
// Base64 SHA-256 digest of e-mail "_" password in a plain seed, the key text in a keyed seed.
// A plain seed is the one-time-pad envelope of its seed text, so it protects nothing from
// whoever holds it. A keyed seed is the one-time-pad envelope of the unauthenticated AES
// envelope of its seed text under the key.
#ifndef QUORVANE_SEEDS_SEED_HPP
#define QUORVANE_SEEDS_SEED_HPP

#include <string_view>

#include "platform/memory/result_text.hpp"

namespace quorvane::seeds {

// encodeSeed writes a plain seed to `out`. False when the seed would be longer than SIZE_MAX
// (checked first), an argument is not valid UTF-8, `out` cannot be allocated or the pad cannot
// be drawn.
[[nodiscard]] bool encodeSeed(std::string_view email, std::string_view password,
                              platform::ResultText& out);

// encodeSeed writes a keyed seed under `hashKey`, which must be the Base64 text of exactly 32
// bytes, to `out`. False when the seed would be longer than SIZE_MAX (checked first, silently),
// when the key is not that (silently), when an argument is not valid UTF-8, when the cipher
// fails (with its diagnostic line), when `out` cannot be allocated or when a random source fails.
[[nodiscard]] bool encodeSeed(std::string_view email, std::string_view password,
                              std::string_view hashKey, platform::ResultText& out);

// decodeSeed writes to `out` the second ":"-separated field of the text inside the envelope
// `otpKey`, unchecked (for a plain seed made from an e-mail and password without ":", the digest
// text). False when the envelope does not open, its text holds no ":" or `out` cannot be
// allocated.
[[nodiscard]] bool decodeSeed(std::string_view otpKey, platform::ResultText& out);

// decodeSeed tells whether the keyed seed `otpKey` opens under `hashKey` and its second field
// is canonically equivalent to `hashKey`. False on every failure, and when the opened text
// holds no ":".
[[nodiscard]] bool decodeSeed(std::string_view otpKey, std::string_view hashKey);

}  // namespace quorvane::seeds

#endif  // QUORVANE_SEEDS_SEED_HPP
