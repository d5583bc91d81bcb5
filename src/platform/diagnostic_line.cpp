// The diagnostic line's text, the same for every backend; the backend writes it
// (writeStdoutLine).
#include <charconv>
#include <cstring>

#include "platform/diagnostic.hpp"

namespace quorvane::platform {

void writeDiagnosticLine(std::string_view prefix, std::int32_t status) noexcept {
  char line[64];
  if (prefix.size() + 13 > sizeof line) return;  // sign, ten digits, line feed
  std::memcpy(line, prefix.data(), prefix.size());
  const auto [end, error] = std::to_chars(line + prefix.size(), line + sizeof line - 1, status);
  if (error != std::errc()) return;
  *end = '\n';
  writeStdoutLine(line, static_cast<std::size_t>(end + 1 - line));
}

}  // namespace quorvane::platform
