// The diagnostic line's text, the same for every backend; the backend writes it
// (writeStdoutLine).
#include <charconv>
#include <cstring>

#include "platform/diagnostic.hpp"

namespace quorvane::platform {
namespace {

// The capture of this thread, if one lives: per thread, so no call sees another's.
thread_local DiagnosticCapture* currentCapture = nullptr;

}  // namespace

DiagnosticCapture::DiagnosticCapture() noexcept : previous_(currentCapture) {
  currentCapture = this;
}

DiagnosticCapture::~DiagnosticCapture() {
  currentCapture = previous_;
}

DiagnosticCapture* DiagnosticCapture::current() noexcept {
  return currentCapture;
}

void DiagnosticCapture::keep(const char* line, std::size_t length) noexcept {
  if (length_ != 0 || length > sizeof line_) return;
  std::memcpy(line_, line, length);
  length_ = length;
}

void writeDiagnosticLine(std::string_view prefix, std::int32_t status) noexcept {
  char line[64];
  if (prefix.size() + 13 > sizeof line) return;  // sign, ten digits, line feed
  std::memcpy(line, prefix.data(), prefix.size());
  const auto [end, error] = std::to_chars(line + prefix.size(), line + sizeof line - 1, status);
  if (error != std::errc()) return;
  *end = '\n';
  if (DiagnosticCapture* const capture = DiagnosticCapture::current()) {
    capture->keep(line, static_cast<std::size_t>(end + 1 - line));
    return;
  }
  writeStdoutLine(line, static_cast<std::size_t>(end + 1 - line));
}

}  // namespace quorvane::platform
