// The web backend's Unicode services: the JavaScript engine's own String.prototype.toLowerCase
// (the locale-independent full default mapping, as ICU's root locale gives it) and
// normalize("NFD"), through bindings/web's host (unicodeMap). The engine's Unicode version is the
// one the e-mail is lowercased with. The host decodes strictly and hands back UTF-8; the texts
// it sees become JavaScript strings, which no program can wipe.
#include <emscripten.h>

#include <climits>
#include <optional>

#include "platform/compare.hpp"
#include "platform/text/utf8.hpp"
#include "platform/unicode.hpp"

namespace quorvane::platform {
namespace {

constexpr int kLowercase = 0;
constexpr int kNfd = 1;

// quorvane_host_unicode_map maps the n bytes of valid UTF-8 at `text` (kind kLowercase or kNfd)
// and returns the length in bytes of the result's UTF-8, which it writes to `out` only when it
// fits in `capacity` bytes; -1 when the host failed.
// clang-format off
EM_JS(int, quorvane_host_unicode_map,
      (int kind, const std::uint8_t* text, std::size_t n, std::uint8_t* out, std::size_t capacity),
      {
        try {
          const t = text >>> 0;
          const o = out >>> 0;
          return Module["quorvaneHost"].unicodeMap(kind, HEAPU8.subarray(t, t + (n >>> 0)),
                                                   HEAPU8.subarray(o, o + (capacity >>> 0)));
        } catch (error) {
          return -1;
        }
      });
// clang-format on

// mapped returns the text mapped by the host, asking a second time with room enough when the
// first guess was short.
std::optional<SecretBytes> mapped(int kind, ByteView text) {
  if (text.size() >= static_cast<std::size_t>(INT_MAX) / 2) return std::nullopt;
  // Lowercasing grows a text by half at most (U+0130 to "i" and U+0307).
  SecretBytes result(text.size() + text.size() / 2 + 16);
  for (int attempt = 0; attempt < 2; ++attempt) {
    const int needed =
        quorvane_host_unicode_map(kind, text.data(), text.size(), result.data(), result.size());
    if (needed < 0) return std::nullopt;
    if (static_cast<std::size_t>(needed) <= result.size()) {
      result.resize(static_cast<std::size_t>(needed));
      return result;
    }
    result = SecretBytes(static_cast<std::size_t>(needed));
  }
  return std::nullopt;
}

}  // namespace

bool lowercase(ByteView text, SecretBytes& out) {
  const auto lower = mapped(kLowercase, text);
  if (!lower) return false;
  append(out, *lower);
  return true;
}

bool canonicallyEqual(ByteView a, ByteView b) {
  // ASCII text is its own normal form.
  if (isAscii(a) && isAscii(b)) return constantTimeEqual(a, b);
  const auto na = mapped(kNfd, a);
  const auto nb = mapped(kNfd, b);
  if (!na || !nb) return false;
  return constantTimeEqual(*na, *nb);
}

}  // namespace quorvane::platform
