#include "platform/compare.hpp"

#include <openssl/crypto.h>

namespace quorvane::platform {

bool constantTimeEqual(ByteView a, ByteView b) noexcept {
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace quorvane::platform
