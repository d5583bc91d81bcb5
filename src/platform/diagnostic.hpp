// The library's one output: a diagnostic line on standard output when the cipher fails.
#ifndef QUORVANE_PLATFORM_DIAGNOSTIC_HPP
#define QUORVANE_PLATFORM_DIAGNOSTIC_HPP

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quorvane::platform {

// writeDiagnosticLine writes `prefix`, `status` in signed decimal and a line feed to file
// descriptor 1 as one write, so that lines of concurrent calls never interleave. It returns
// nothing and never fails the caller: when descriptor 1 is closed, its reader has gone or it
// cannot take the line at once, the line is dropped. It never raises SIGPIPE or SIGTTOU in the
// process (so a background process writing to a terminal with TOSTOP set is not stopped), never
// blocks on a full pipe, leaves the thread's signal mask and pending signals as it found them,
// and leaves the descriptor's flags and stdio's buffer alone.
void writeDiagnosticLine(std::string_view prefix, std::int32_t status) noexcept;

// writeStdoutLine is the backend's half of writeDiagnosticLine: it hands the formatted `length`
// bytes at `line`, a line feed last, to standard output whole or not at all, on the terms above.
void writeStdoutLine(const char* line, std::size_t length) noexcept;

// DiagnosticCapture takes, while it lives, the diagnostic line of the calls its thread makes in
// place of standard output, for an interface that hands the line to its caller once the call
// has returned. It keeps the first line only; a capture made while another lives on the same
// thread takes over until it goes. Nothing is shared between threads.
class DiagnosticCapture {
 public:
  DiagnosticCapture() noexcept;
  ~DiagnosticCapture();
  DiagnosticCapture(const DiagnosticCapture&) = delete;
  DiagnosticCapture& operator=(const DiagnosticCapture&) = delete;

  // line is the line taken, a line feed last, or empty when none was written.
  [[nodiscard]] std::string_view line() const noexcept { return {line_, length_}; }

  // keep stores `line` unless one is held already; writeDiagnosticLine calls it.
  void keep(const char* line, std::size_t length) noexcept;

  // current is the capture living on this thread, or nullptr.
  [[nodiscard]] static DiagnosticCapture* current() noexcept;

 private:
  static constexpr std::size_t kLineBytes = 64;
  char line_[kLineBytes] = {};
  std::size_t length_ = 0;
  DiagnosticCapture* previous_;
};

}  // namespace quorvane::platform

#endif  // QUORVANE_PLATFORM_DIAGNOSTIC_HPP
