/*
 * Prepares text for display by escaping, counting or shortening it, with no state kept between
 * calls. Escaping walks the UTF-8 once, copying plain ASCII in runs and judging the rest one code
 * point at a time. Counting and masking look only at which bytes start a character, so they never
 * decode.
 */
#include "display.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>
#include <cstdio>

namespace quorvane::tool {

bool actsOnTerminal(char32_t c) noexcept {
  const auto code = static_cast<UChar32>(c);
  return u_charType(code) == U_CONTROL_CHAR || u_hasBinaryProperty(code, UCHAR_BIDI_CONTROL);
}

void appendVisible(Secret& out, std::string_view text) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  char escape[16];
  for (std::int32_t i = 0; i < length;) {
    // Printable ASCII, the usual case, goes over in runs.
    std::int32_t run = i;
    while (run < length && bytes[run] >= 0x20 && bytes[run] < 0x7F && bytes[run] != '\\') ++run;
    if (run > i) {
      out.append(text.substr(static_cast<std::size_t>(i), static_cast<std::size_t>(run - i)));
      i = run;
      continue;
    }
    const std::int32_t start = i;
    UChar32 c = 0;
    U8_NEXT(bytes, i, length, c);
    if (c < 0) {
      // U8_NEXT leaves c negative on ill-formed input and has already moved i past it, so each
      // byte it consumed gets its own escape.
      for (std::int32_t j = start; j < i; ++j) {
        std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned>(bytes[j]));
        out.append(escape);
      }
    } else if (c == '\\') {
      out.append("\\\\");
    } else if (actsOnTerminal(static_cast<char32_t>(c))) {
      std::snprintf(escape, sizeof escape, c < 0x80 ? "\\x%02X" : "\\u{%04X}",
                    static_cast<unsigned>(c));
      out.append(escape);
    } else {
      out.append(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
    }
  }
}

std::string visible(std::string_view text) {
  Secret shown;
  appendVisible(shown, text);
  return std::string(shown.view());
}

std::size_t codePoints(std::string_view text) noexcept {
  std::size_t count = 0;
  for (const unsigned char c : text) {
    if ((c & 0xC0) != 0x80) ++count;
  }
  return count;
}

std::string counted(std::size_t count, std::string_view thing) {
  return std::to_string(count) + " " + std::string(thing) + (count == 1 ? "" : "s");
}

std::string maskPrefix(std::string_view secret) {
  if (codePoints(secret) < kMaskMinimum) return {};
  std::size_t end = 0;
  for (std::size_t seen = 0; end < secret.size(); ++end) {
    // The ninth start byte stops the loop, so the cut never splits a character: eight two-byte
    // characters give an end of 16.
    if ((static_cast<unsigned char>(secret[end]) & 0xC0) != 0x80 && seen++ == kMaskShown) break;
  }
  return std::string(secret.substr(0, end));
}

}  // namespace quorvane::tool
