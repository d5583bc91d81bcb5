#include "credentials/key_material.hpp"

#include "credentials/hex.hpp"
#include "platform/cipher.hpp"
#include "platform/random.hpp"
#include "platform/text/base64.hpp"

namespace quorvane::credentials {
namespace {

std::optional<platform::SecretBytes> drawBytes(std::size_t n) {
  platform::SecretBytes bytes(n);
  if (!platform::randomByteArray(bytes.data(), bytes.size())) return std::nullopt;
  return bytes;
}

}  // namespace

bool generateRandomAESKeyString(platform::ResultText& out) {
  const auto key = drawBytes(platform::kAesKeyBytes);
  if (!key) return false;
  // The size is used unchecked because the input is fixed and small: 32 bytes make 11 groups of
  // three, the last one short, so 4 * 11 = 44 characters.
  char* const text = out.allocate(*platform::base64EncodedSize(key->size()));
  if (text == nullptr) return false;
  platform::Base64Writer writer(text);
  writer.write(*key);
  writer.finish();
  return true;
}

bool generateSalt(platform::ResultText& out) {
  const auto salt = drawBytes(kSaltBytes);
  if (!salt) return false;
  char* const text = out.allocate(2 * salt->size());
  if (text == nullptr) return false;
  hexWrite(*salt, text);
  return true;
}

}  // namespace quorvane::credentials
