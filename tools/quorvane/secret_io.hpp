// Reading secrets without the command line, masking them for display, and keeping the
// library's cipher diagnostics off standard output.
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

// wipe overwrites a string's whole buffer before the string lets it go.
void wipe(std::string& text) noexcept;

// Secret owns a text that must not outlive its use: its buffer is wiped when it grows and when
// the Secret is destroyed. It cannot be copied.
class Secret {
 public:
  Secret() = default;
  // Both take the text's buffer over, leaving the source empty.
  explicit Secret(std::string&& text) { text_.swap(text); }
  explicit Secret(std::optional<std::string>&& text) {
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

  void append(char c);
  std::string_view view() const noexcept { return text_; }
  std::size_t size() const noexcept { return text_.size(); }
  void dropTrailingLineFeed() noexcept;

 private:
  std::string text_;
};

// readSecretLine reads one line from standard input, its final line feed removed. When standard
// input is a terminal it first writes `prompt` to standard error and turns echo off. Standard
// input that ends before any byte is a usage error naming `what`.
Secret readSecretLine(std::string_view prompt, std::string_view what);

// readAllInput reads standard input to its end, one final line feed removed.
Secret readAllInput(std::string_view what);

// readKeyFile reads a key text from a file, one final line feed (or CR LF) removed.
Secret readKeyFile(const std::string& path);

// codePoints counts the UTF-8 characters of a text (bytes that do not start a sequence are not
// counted).
std::size_t codePoints(std::string_view text) noexcept;

// maskPrefix is what may be shown of a secret: its first 8 characters, or nothing when it has
// fewer than 16, so that a short secret is never shown whole.
std::string maskPrefix(std::string_view secret);

// masked renders a secret as its prefix and its length, e.g. "3f2a9c1b... (64 characters)".
std::string masked(std::string_view secret);

// LibraryOutputRedirect sends what the library writes to standard output (its one-line cipher
// diagnostics) to another descriptor while it lives, so that the command's own output stays
// parseable.
class LibraryOutputRedirect {
 public:
  explicit LibraryOutputRedirect(int target);
  LibraryOutputRedirect(const LibraryOutputRedirect&) = delete;
  LibraryOutputRedirect& operator=(const LibraryOutputRedirect&) = delete;
  ~LibraryOutputRedirect();

 private:
  int saved_ = -1;
};

}  // namespace quorvane::tool

#endif  // QUORVANE_TOOLS_SECRET_IO_HPP
