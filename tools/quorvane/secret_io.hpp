// Reading secrets without the command line: standard input, a prompt that does not echo, and
// key files; and how a secret may be shown.
#ifndef QUORVANE_TOOLS_SECRET_IO_HPP
#define QUORVANE_TOOLS_SECRET_IO_HPP

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quorvane::tool {

// UsageError ends the command with exit status 2 and its message on standard error.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Absent ends the command with exit status 1 and its reason on standard error: a result that
// is absent or false.
struct Absent {
  std::string reason;
};

// wipe overwrites a string's whole buffer, then empties it.
void wipe(std::string& text) noexcept;

// Secret owns a text that must not outlive its use: its buffer is wiped when it grows and when
// the Secret is destroyed. It cannot be copied.
class Secret {
 public:
  Secret() = default;
  // Both take the text's buffer over, leaving the source empty.
  explicit Secret(std::string&& text) noexcept { text_.swap(text); }
  explicit Secret(std::optional<std::string>&& text) noexcept {
    if (text) text_.swap(*text);
  }
  Secret(const Secret&) = delete;
  Secret& operator=(const Secret&) = delete;
  Secret(Secret&& other) noexcept { text_.swap(other.text_); }
  Secret& operator=(Secret&& other) noexcept {
    wipe(text_);
    text_.swap(other.text_);
    return *this;
  }
  ~Secret() { wipe(text_); }

  // reserve makes room for `capacity` bytes in all; the buffer it leaves is wiped.
  void reserve(std::size_t capacity);
  // append adds text at the end; growth wipes the buffer it leaves.
  void append(std::string_view text);
  // readFrom appends what one read() of `fd` gives, at most `most` bytes; the count, 0 at the
  // end, or -1 with errno set.
  long readFrom(int fd, std::size_t most);
  // truncate keeps the first `size` bytes and wipes the rest.
  void truncate(std::size_t size) noexcept;
  // dropLineEnd removes one final line feed and a carriage return before it.
  void dropLineEnd() noexcept;

  std::string_view view() const noexcept { return text_; }
  std::size_t size() const noexcept { return text_.size(); }

 private:
  std::string text_;
};

// inputIsTerminal tells whether standard input is a terminal, where secrets are typed at a
// prompt.
[[nodiscard]] bool inputIsTerminal() noexcept;

// readSecretLine reads the first line of standard input, its line end removed (see
// Secret::dropLineEnd). At a terminal it turns echo off before it writes `prompt` to /dev/tty
// (standard error when there is none), keeps it off across Ctrl-Z and fg, and ends the prompt's
// line when the input ends without one (Ctrl-D). A line longer than kLineLimit, or standard
// input that ends before any byte, is a usage error naming `what`.
Secret readSecretLine(std::string_view prompt, std::string_view what);

// readAllInput reads standard input to its end in large blocks, its line end removed; at a
// terminal it first says on /dev/tty (as readSecretLine prompts) that it waits for `what`.
// Input longer than kTextLimit, or none, is a usage error naming `what`; `none` says more about
// the latter.
Secret readAllInput(std::string_view what, std::string_view none = {});

// kLineLimit bounds a secret line (a password, a client hash).
inline constexpr std::size_t kLineLimit = 64 * 1024;
// kTextLimit bounds a text read whole (an envelope, a seed, a token).
inline constexpr std::size_t kTextLimit = std::size_t{256} << 20;
// kKeyFileLimit bounds a key file, which holds one key text.
inline constexpr std::size_t kKeyFileLimit = 4 * 1024;

// readKeyFile reads the key text in the file `path`, its line end removed. Everything that
// keeps it from being a usable key text is a usage error that names the file: it cannot be
// opened (an empty name included), is not a regular file, is larger than kKeyFileLimit, or does
// not hold a key text (all of these in one wording). A file that other users can read gives a
// warning on standard error.
Secret readKeyFile(const std::string& path);

// readPasswordFile reads the password in the file `path`, checked as a key file is: a usage error
// that names the file when it cannot be opened (an empty name included), is not a regular file,
// is larger than kLineLimit, or holds more than one line (a final line end is removed); a
// warning on standard error when other users can read it.
Secret readPasswordFile(const std::string& path);

// readPasswordDescriptor reads the descriptor `fd` to its end and takes what came as the password,
// one line as from a password file. A usage error when `fd` is not open for reading, is standard
// output or standard error, is a terminal (where the prompt is the way), or gives more than
// kLineLimit bytes or more than one line.
Secret readPasswordDescriptor(int fd);

// writeKeyFile writes `key` and a line feed to a new file `path` with mode 0600; an existing
// file is replaced only when `replace` (atomically, by renaming a new file over it). A usage
// error when it exists and may not be replaced; false when writing fails (errno set).
bool writeKeyFile(const std::string& path, std::string_view key, bool replace);

}  // namespace quorvane::tool

#endif  // QUORVANE_TOOLS_SECRET_IO_HPP
