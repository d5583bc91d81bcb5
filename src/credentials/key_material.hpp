// Fresh random key texts and salt texts, from the OS CSPRNG.
#ifndef QUORVANE_CREDENTIALS_KEY_MATERIAL_HPP
#define QUORVANE_CREDENTIALS_KEY_MATERIAL_HPP

#include <cstddef>
#include <optional>
#include <string>

namespace quorvane::credentials {

inline constexpr std::size_t kSaltBytes = 32;

// generateRandomAESKeyString returns the Base64 text of 32 fresh random bytes: 44 characters,
// the last one "=". Absent only when the OS random source fails.
[[nodiscard]] std::optional<std::string> generateRandomAESKeyString();

// generateSalt returns the lowercase hex text of 32 fresh random bytes: 64 characters. Absent
// only when the OS random source fails.
[[nodiscard]] std::optional<std::string> generateSalt();

}  // namespace quorvane::credentials

#endif  // QUORVANE_CREDENTIALS_KEY_MATERIAL_HPP
