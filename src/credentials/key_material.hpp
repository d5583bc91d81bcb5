// Fresh random key texts and salt texts, from the OS CSPRNG.
#ifndef QUORVANE_CREDENTIALS_KEY_MATERIAL_HPP
#define QUORVANE_CREDENTIALS_KEY_MATERIAL_HPP

#include <cstddef>

#include "platform/memory/result_text.hpp"

namespace quorvane::credentials {

inline constexpr std::size_t kSaltBytes = 32;

// generateRandomAESKeyString writes to `out` the Base64 text of 32 fresh random bytes: 44
// characters, the last one "=". False only when the OS random source fails or `out` cannot be
// allocated.
[[nodiscard]] bool generateRandomAESKeyString(platform::ResultText& out);

// generateSalt writes to `out` the lowercase hex text of 32 fresh random bytes: 64 characters.
// False only when the OS random source fails or `out` cannot be allocated.
[[nodiscard]] bool generateSalt(platform::ResultText& out);

}  // namespace quorvane::credentials

#endif  // QUORVANE_CREDENTIALS_KEY_MATERIAL_HPP
