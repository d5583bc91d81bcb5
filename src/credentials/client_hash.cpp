#include "credentials/client_hash.hpp"

#include <unicode/utf8.h>

#include "credentials/hex.hpp"
#include "platform/digest.hpp"
#include "platform/text/utf8.hpp"
#include "platform/unicode.hpp"

namespace quorvane::credentials {

using platform::ByteView;
using platform::SecretBytes;

namespace {

// isWhitespaceOrNewline tells whether a code point is in the class the e-mail is trimmed of:
// general categories Zs, Zl and Zp, U+0009 to U+000D, and U+0085. Nothing else (not U+001C to
// U+001F, not U+200B, not U+FEFF). Written out because no library offers exactly this class:
// ICU's u_isspace and Python's str.isspace both add characters, C's isspace depends on the
// locale.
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

// trimmed returns the valid UTF-8 e-mail without its leading and trailing whitespace and
// newline characters.
ByteView trimmed(ByteView bytes) noexcept {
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
  return ByteView(s + begin, end - begin);
}

// hashAsciiLowercase feeds the lowercase form of an ASCII text to the digest through a small
// buffer on the stack: the common e-mail needs no heap at all.
void hashAsciiLowercase(ByteView text, platform::Sha256Stream& sha) noexcept {
  constexpr std::size_t kPiece = 256;
  platform::StackSecret<kPiece> buffer;
  for (std::size_t i = 0; i < text.size(); i += kPiece) {
    const ByteView piece = text.from(i).first(kPiece);
    std::uint8_t* const lower = buffer.use(piece.size());
    for (std::size_t j = 0; j < piece.size(); ++j) {
      lower[j] = platform::asciiLowercase(piece.data()[j]);
    }
    sha.update(ByteView(lower, piece.size()));
  }
}

}  // namespace

// The hash input is never joined: its four parts go to the digest one after the other.
bool computeClientHash(std::string_view email, std::string_view password, std::string_view salt,
                       platform::ResultText& out) {
  if (!platform::isValidUtf8(email) || !platform::isValidUtf8(password) ||
      !platform::isValidUtf8(salt)) {
    return false;
  }
  platform::Sha256Stream sha;
  const ByteView normal = trimmed(ByteView(email));
  if (platform::isAscii(normal)) {
    hashAsciiLowercase(normal, sha);
  } else {
    SecretBytes lowered;
    if (!platform::lowercase(normal, lowered)) return false;
    sha.update(lowered);
  }
  sha.update(std::string_view("_"));
  sha.update(password);
  sha.update(salt);

  platform::Sha256Bytes digest;
  if (!sha.finishChain(kClientHashRounds, digest)) return false;
  char* const text = out.allocate(2 * digest.size());
  if (text == nullptr) return false;
  hexWrite(digest.view(), text);
  return true;
}

}  // namespace quorvane::credentials
