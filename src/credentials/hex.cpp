#include "credentials/hex.hpp"

namespace quorvane::credentials {

std::string hexEncode(platform::ByteView bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out(2 * bytes.size(), '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    out[2 * i] = kDigits[bytes.data()[i] >> 4];
    out[2 * i + 1] = kDigits[bytes.data()[i] & 0x0F];
  }
  return out;
}

}  // namespace quorvane::credentials
