#include "credentials/key_material.hpp"

#include "credentials/hex.hpp"
#include "platform/base64.hpp"
#include "platform/cipher.hpp"
#include "platform/random.hpp"

namespace quorvane::credentials {
namespace {

std::optional<platform::SecretBytes> drawBytes(std::size_t n) {
  platform::SecretBytes bytes(n);
  if (!platform::randomByteArray(bytes.data(), bytes.size())) return std::nullopt;
  return bytes;
}

}  // namespace

std::optional<std::string> generateRandomAESKeyString() {
  const auto key = drawBytes(platform::kAesKeyBytes);
  if (!key) return std::nullopt;
  return platform::base64Encode(*key);
}

std::optional<std::string> generateSalt() {
  const auto salt = drawBytes(kSaltBytes);
  if (!salt) return std::nullopt;
  return hexEncode(*salt);
}

}  // namespace quorvane::credentials
