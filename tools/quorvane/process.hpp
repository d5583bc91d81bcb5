// The process settings a tool that holds credentials needs, and where its output goes.
#ifndef QUORVANE_TOOLS_PROCESS_HPP
#define QUORVANE_TOOLS_PROCESS_HPP

#include <string>
#include <string_view>

namespace quorvane::tool {

// hardenProcess turns core dumps off and makes the process's memory unreadable to other
// processes of the same user (no ptrace attach, no /proc/PID/mem), before any secret is read.
// Failures are ignored: each setting only narrows what others can do.
void hardenProcess() noexcept;

// Output is the command's standard output, taken away from descriptor 1 when the command
// starts. Descriptor 1 then points at /dev/null, so that nothing the library writes to standard
// output (its cipher diagnostic lines) reaches the reader: those lines would tell a bad padding
// from a wrong field. Every write is unbuffered and checked.
class Output {
 public:
  // claim takes standard output over; it also opens /dev/null on any of descriptors 0 to 2 that
  // is closed, so that no file the command opens later lands on one of them.
  static Output claim() noexcept;
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;
  Output(Output&& other) noexcept : fd_(other.fd_), error_(other.error_) { other.fd_ = -1; }
  Output& operator=(Output&&) = delete;
  ~Output();

  // write writes all of `text`; false when the output is closed or a write fails (its reason
  // is then error()). A reader that went away is such a failure, not a signal.
  [[nodiscard]] bool write(std::string_view text) noexcept;
  // error is the reason of the last failed write, as strerror words.
  [[nodiscard]] std::string error() const;
  // readerGone tells whether the last write failed because the reader had gone (EPIPE).
  [[nodiscard]] bool readerGone() const noexcept;
  // isTerminal tells whether the output is a terminal.
  [[nodiscard]] bool isTerminal() const noexcept;

 private:
  explicit Output(int fd) noexcept : fd_(fd) {}
  int fd_;
  int error_ = 0;
};

// outputDescriptor is the descriptor that Output::claim moved standard output to, or -1: one the
// caller did not open, whatever its number.
[[nodiscard]] int outputDescriptor() noexcept;

// writeAll writes every byte of `text` to `fd`, through short writes and interruptions; the
// errno of a failure, or 0.
int writeAll(int fd, std::string_view text) noexcept;

// writeError writes one line, "quorvane: " and `message`, to standard error, whole.
void writeError(std::string_view message) noexcept;

}  // namespace quorvane::tool

#endif  // QUORVANE_TOOLS_PROCESS_HPP
