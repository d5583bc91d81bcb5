// The web backend's diagnostic line: the host's standard output, process.stdout in Node.js and
// the console in a browser, through bindings/web's host (diagnostic).
#include <emscripten.h>

#include <cstddef>

#include "platform/diagnostic.hpp"

namespace quorvane::platform {
namespace {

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

void writeStdoutLine(const char* line, std::size_t length) noexcept {
  quorvane_host_diagnostic(line, length);
}

}  // namespace quorvane::platform
