#include "library.hpp"

#include "platform/text/base64.hpp"

namespace quorvane::tool {

std::optional<std::size_t> base64Size(std::string_view text) {
  const std::optional<platform::SecretBytes> bytes = platform::base64Decode(text);
  if (!bytes) return std::nullopt;
  return bytes->size();
}

bool isKeyText(std::string_view text) {
  return text.size() == kKeyTextLength && base64Size(text) == kKeyTextBytes;
}

}  // namespace quorvane::tool
