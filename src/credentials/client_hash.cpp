#include "credentials/client_hash.hpp"

#include <unicode/utf8.h>

#include "credentials/hex.hpp"
#include "platform/digest.hpp"
#include "platform/unicode.hpp"
#include "platform/utf8.hpp"

namespace quorvane::credentials {

using platform::ByteView;
using platform::SecretBytes;

// Written out because no library offers exactly this class: ICU's u_isspace and Python's
// str.isspace both add characters, C's isspace depends on the locale.
bool isWhitespaceOrNewline(char32_t c) noexcept {
  switch (c) {
    case 0x0009:
    case 0x000A:
    case 0x000B:
    case 0x000C:
    case 0x000D:  // controls
    case 0x0020:
    case 0x0085:
    case 0x00A0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

bool normaliseEmail(std::string_view email, SecretBytes& out) {
  const ByteView bytes(email);
  if (!platform::isValidUtf8(bytes)) return false;
  const std::uint8_t* s = bytes.data();
  std::size_t begin = 0;
  std::size_t end = bytes.size();
  while (begin < end) {
    std::size_t next = begin;
    UChar32 c;
    U8_NEXT_UNSAFE(s, next, c);
    if (!isWhitespaceOrNewline(static_cast<char32_t>(c))) break;
    begin = next;
  }
  while (end > begin) {
    // Step back to the lead byte of the last character, then read it forwards.
    std::size_t previous = end - 1;
    while (previous > begin && (s[previous] & 0xC0) == 0x80) --previous;
    std::size_t next = previous;
    UChar32 c;
    U8_NEXT_UNSAFE(s, next, c);
    if (!isWhitespaceOrNewline(static_cast<char32_t>(c))) break;
    end = previous;
  }
  return platform::lowercase(ByteView(s + begin, end - begin), out);
}

std::optional<std::string> computeClientHash(std::string_view email, std::string_view password,
                                             std::string_view salt) {
  if (!platform::isValidUtf8(password) || !platform::isValidUtf8(salt)) return std::nullopt;
  SecretBytes input;
  input.reserve(email.size() + 1 + password.size() + salt.size());
  if (!normaliseEmail(email, input)) return std::nullopt;
  input.push_back('_');
  platform::append(input, password);
  platform::append(input, salt);

  platform::Sha256Bytes digest;
  const platform::ScopedWipe wipeDigest(digest);
  if (!platform::sha256Chain(input, kClientHashRounds, digest)) return std::nullopt;
  return hexEncode(ByteView(digest.data(), digest.size()));
}

}  // namespace quorvane::credentials
