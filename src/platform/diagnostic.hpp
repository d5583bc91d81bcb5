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

}  // namespace quorvane::platform

#endif  // QUORVANE_PLATFORM_DIAGNOSTIC_HPP
