#include "secret_io.hpp"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>

namespace quorvane::tool {

void wipe(std::string& text) noexcept {
  if (text.capacity() > 0) OPENSSL_cleanse(text.data(), text.capacity());
  text.clear();
}

void Secret::append(char c) {
  if (text_.size() == text_.capacity()) {
    // Grow by hand so that the old buffer is wiped rather than freed with the secret in it.
    std::string bigger;
    bigger.reserve(text_.capacity() < 64 ? 128 : 2 * text_.capacity());
    bigger.assign(text_);
    wipe(text_);
    text_.swap(bigger);
  }
  text_.push_back(c);
}

void Secret::dropTrailingLineFeed() noexcept {
  if (!text_.empty() && text_.back() == '\n') {
    text_.back() = '\0';
    text_.pop_back();
  }
}

namespace {

// readFromDescriptor appends bytes from `fd` to `out` until a line feed (kept) when `oneLine`,
// or until the end. It returns whether any byte came.
bool readFromDescriptor(int fd, Secret& out, bool oneLine, std::string_view what) {
  bool any = false;
  char c = 0;
  for (;;) {
    const ssize_t got = ::read(fd, &c, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0)
      throw UsageError("cannot read the " + std::string(what) + ": " + std::strerror(errno));
    if (got == 0) break;
    any = true;
    out.append(c);
    if (oneLine && c == '\n') break;
  }
  OPENSSL_cleanse(&c, sizeof c);
  return any;
}

// The terminal's settings while echo is off, for the signal handler to put back.
termios savedTerminal{};

extern "C" void restoreTerminalAndRaise(int signal) {
  ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &savedTerminal);
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

// EchoOff turns the terminal's echo off for its lifetime, and puts it back also when the
// prompt is left by an exception or interrupted by Ctrl-C.
class EchoOff {
 public:
  EchoOff() noexcept {
    if (::tcgetattr(STDIN_FILENO, &savedTerminal) != 0) return;
    active_ = true;
    for (const int signal : kSignals) std::signal(signal, restoreTerminalAndRaise);
    termios quiet = savedTerminal;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    quiet.c_lflag |= ECHONL;
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
  }
  ~EchoOff() {
    if (!active_) return;
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &savedTerminal);
    for (const int signal : kSignals) std::signal(signal, SIG_DFL);
  }
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;

 private:
  static constexpr int kSignals[] = {SIGINT, SIGTERM, SIGQUIT, SIGHUP};
  bool active_ = false;
};

}  // namespace

Secret readSecretLine(std::string_view prompt, std::string_view what) {
  Secret line;
  if (::isatty(STDIN_FILENO)) {
    bool any = false;
    {
      // Echo goes off before the prompt shows, so nothing typed after it is ever echoed.
      const EchoOff quiet;
      std::cerr << prompt << std::flush;
      any = readFromDescriptor(STDIN_FILENO, line, true, what);
    }
    if (!any) throw UsageError("no " + std::string(what) + " was typed");
  } else if (!readFromDescriptor(STDIN_FILENO, line, true, what)) {
    throw UsageError("the " + std::string(what) + " is read from standard input, which is empty");
  }
  line.dropTrailingLineFeed();
  return line;
}

Secret readAllInput(std::string_view what) {
  Secret all;
  if (!readFromDescriptor(STDIN_FILENO, all, false, what)) {
    throw UsageError("no " + std::string(what) + " given, as an argument or on standard input");
  }
  all.dropTrailingLineFeed();
  return all;
}

Secret readKeyFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw UsageError("cannot open the key file " + path + ": " + std::strerror(errno));
  Secret key;
  try {
    readFromDescriptor(fd, key, false, "key file");
  } catch (...) {
    ::close(fd);
    throw;
  }
  ::close(fd);
  key.dropTrailingLineFeed();
  Secret trimmed;
  const std::string_view text = key.view();
  const std::size_t end = !text.empty() && text.back() == '\r' ? text.size() - 1 : text.size();
  for (std::size_t i = 0; i < end; ++i) trimmed.append(text[i]);
  return trimmed;
}

std::size_t codePoints(std::string_view text) noexcept {
  std::size_t count = 0;
  for (const unsigned char c : text) {
    if ((c & 0xC0) != 0x80) ++count;
  }
  return count;
}

std::string maskPrefix(std::string_view secret) {
  if (codePoints(secret) < 16) return {};
  std::size_t end = 0;
  for (std::size_t seen = 0; end < secret.size(); ++end) {
    if ((static_cast<unsigned char>(secret[end]) & 0xC0) != 0x80 && seen++ == 8) break;
  }
  return std::string(secret.substr(0, end));
}

std::string masked(std::string_view secret) {
  return maskPrefix(secret) + "... (" + std::to_string(codePoints(secret)) + " characters)";
}

LibraryOutputRedirect::LibraryOutputRedirect(int target) {
  std::cout.flush();
  std::fflush(stdout);
  saved_ = ::dup(STDOUT_FILENO);
  if (saved_ >= 0) ::dup2(target, STDOUT_FILENO);
}

LibraryOutputRedirect::~LibraryOutputRedirect() {
  if (saved_ < 0) return;
  std::fflush(stdout);
  ::dup2(saved_, STDOUT_FILENO);
  ::close(saved_);
}

}  // namespace quorvane::tool
