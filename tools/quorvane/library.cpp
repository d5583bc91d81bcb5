#include "library.hpp"

#include "platform/secret_buffer.hpp"

namespace quorvane::tool {

std::optional<std::size_t> base64Size(std::string_view text) {
  const std::optional<platform::SecretBytes> bytes = platform::base64Decode(text);
  if (!bytes) return std::nullopt;
  return bytes->size();
}

bool isKeyText(std::string_view text) {
  return text.size() == kKeyTextLength && base64Size(text) == kKeyTextBytes;
}

void wipeBytes(void* data, std::size_t size) noexcept {
  OPENSSL_cleanse(data, size);
}

}  // namespace quorvane::tool
