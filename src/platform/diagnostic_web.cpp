// The web backend's diagnostic line: the host's standard output, process.stdout in Node.js and
// the console in a browser, through bindings/web's host (diagnostic).
#include <emscripten.h>

#include <charconv>
#include <cstring>

#include "platform/diagnostic.hpp"

namespace quorvane::platform {
namespace {

constexpr std::size_t kLineCapacity = 64;

// The line is ASCII: it holds a fixed prefix and a status, nothing secret.
// clang-format off
EM_JS(void, quorvane_host_diagnostic, (const char* line, std::size_t length), {
  try {
    const start = line >>> 0;
    Module["quorvaneHost"].diagnostic(
        String.fromCharCode.apply(null, HEAPU8.subarray(start, start + (length >>> 0))));
  } catch (error) {
    // A host that cannot take the line drops it, as a closed descriptor does.
  }
});
// clang-format on

}  // namespace

void writeDiagnosticLine(std::string_view prefix, std::int32_t status) noexcept {
  char line[kLineCapacity];
  if (prefix.size() + 13 > sizeof line) return;  // sign, ten digits, line feed
  std::memcpy(line, prefix.data(), prefix.size());
  const auto [end, error] = std::to_chars(line + prefix.size(), line + sizeof line - 1, status);
  if (error != std::errc()) return;
  *end = '\n';
  quorvane_host_diagnostic(line, static_cast<std::size_t>(end + 1 - line));
}

}  // namespace quorvane::platform
