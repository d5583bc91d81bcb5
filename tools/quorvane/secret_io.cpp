#include "secret_io.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "display.hpp"
#include "library.hpp"
#include "process.hpp"

namespace quorvane::tool {

void wipe(std::string& text) noexcept {
  if (text.capacity() > 0) platform::wipeBytes(text.data(), text.capacity());
  text.clear();
}

void Secret::reserve(std::size_t capacity) {
  if (capacity <= text_.capacity()) return;
  // Grow by hand so that the old buffer is wiped rather than freed with the secret in it.
  std::string bigger;
  bigger.reserve(capacity);
  bigger.assign(text_);
  wipe(text_);
  text_.swap(bigger);
}

void Secret::append(std::string_view text) {
  if (text_.size() + text.size() > text_.capacity()) {
    reserve(std::max(2 * text_.capacity(), text_.size() + text.size()));
  }
  text_.append(text);
}

long Secret::readFrom(int fd, std::size_t most) {
  const std::size_t old = text_.size();
  if (old + most > text_.capacity()) reserve(std::max(2 * text_.capacity(), old + most));
  text_.resize(old + most);
  ssize_t got = -1;
  do {
    got = ::read(fd, text_.data() + old, most);
  } while (got < 0 && errno == EINTR);
  const int saved = errno;
  text_.resize(old + static_cast<std::size_t>(got > 0 ? got : 0));
  errno = saved;
  return static_cast<long>(got);
}

void Secret::truncate(std::size_t size) noexcept {
  if (size >= text_.size()) return;
  platform::wipeBytes(text_.data() + size, text_.size() - size);
  text_.resize(size);
}

void Secret::dropLineEnd() noexcept {
  std::size_t end = text_.size();
  if (end > 0 && text_[end - 1] == '\n') --end;
  if (end < text_.size() && end > 0 && text_[end - 1] == '\r') --end;
  truncate(end);
}

namespace {

constexpr std::size_t kBlock = std::size_t{1} << 20;

[[noreturn]] void readFailed(std::string_view what) {
  throw UsageError("cannot read the " + std::string(what) + ": " + std::strerror(errno));
}

// readLine reads from `fd` up to its first line feed (kept) or its end, in blocks: whatever
// follows the line in the last block is wiped. It returns whether any byte came.
bool readLine(int fd, Secret& out, std::string_view what) {
  bool any = false;
  for (;;) {
    const std::size_t before = out.size();
    const long got = out.readFrom(fd, kLineLimit + 1 - before);
    if (got < 0) readFailed(what);
    if (got == 0) return any;
    any = true;
    const std::size_t feed = out.view().find('\n', before);
    if (feed != std::string_view::npos) {
      out.truncate(feed + 1);
      return true;
    }
    if (out.size() > kLineLimit) {
      throw UsageError("the " + std::string(what) + " is longer than " +
                       counted(kLineLimit, "byte"));
    }
  }
}

// The terminal's settings at the prompt and before it, for the signal handlers, which can reach
// nothing else: one prompt at a time, set up and torn down by EchoOff.
termios savedTerminal{};
termios quietTerminal{};
const char* promptText = "";
std::size_t promptLength = 0;
int promptFd = STDERR_FILENO;

constexpr int kFatalSignals[] = {SIGINT, SIGTERM, SIGQUIT, SIGHUP};

void handle(int signal, void (*handler)(int)) noexcept {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  ::sigaction(signal, &action, nullptr);
}

extern "C" void restoreTerminalAndRaise(int signal) {
  ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &savedTerminal);
  handle(signal, SIG_DFL);
  ::raise(signal);
}

// suspendAtPrompt gives the shell its terminal back for Ctrl-Z, stops, and on fg turns echo
// off again and repeats the prompt: the shell restores its own settings, not ours.
extern "C" void suspendAtPrompt(int /*signal*/) {
  const int saved = errno;
  ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &savedTerminal);
  handle(SIGTSTP, SIG_DFL);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  ::sigprocmask(SIG_UNBLOCK, &stop, nullptr);
  ::raise(SIGTSTP);
  // Continued.
  handle(SIGTSTP, suspendAtPrompt);
  ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quietTerminal);
  ssize_t ignored = ::write(promptFd, promptText, promptLength);
  (void)ignored;
  errno = saved;
}

// EchoOff turns the terminal's echo off for its lifetime, and puts it back also when the prompt
// is left by an exception, interrupted by a signal or suspended.
class EchoOff {
 public:
  explicit EchoOff(std::string_view prompt) noexcept {
    if (::tcgetattr(STDIN_FILENO, &savedTerminal) != 0) return;
    active_ = true;
    promptText = prompt.data();
    promptLength = prompt.size();
    quietTerminal = savedTerminal;
    quietTerminal.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    quietTerminal.c_lflag |= ECHONL;
    for (const int signal : kFatalSignals) handle(signal, restoreTerminalAndRaise);
    handle(SIGTSTP, suspendAtPrompt);
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quietTerminal);
  }
  ~EchoOff() {
    if (!active_) return;
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &savedTerminal);
    for (const int signal : kFatalSignals) handle(signal, SIG_DFL);
    handle(SIGTSTP, SIG_DFL);
  }
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;

 private:
  bool active_ = false;
};

// Prompt is where prompts go while it lives: the process's terminal, /dev/tty, when there is
// one, so that a prompt shows also when standard error goes elsewhere (`2>/dev/null`); else
// standard error.
class Prompt {
 public:
  Prompt() noexcept : fd_(::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC)) {
    promptFd = fd_ >= 0 ? fd_ : STDERR_FILENO;
  }
  ~Prompt() {
    promptFd = STDERR_FILENO;
    if (fd_ >= 0) ::close(fd_);
  }
  Prompt(const Prompt&) = delete;
  Prompt& operator=(const Prompt&) = delete;

  // show writes `text`; a prompt that cannot be shown is no reason to fail.
  void show(std::string_view text) const noexcept {
    const int ignored = writeAll(promptFd, text);
    (void)ignored;
  }

 private:
  int fd_;
};

// fileSizeHint is the size of a regular file on `fd`, to read it without regrowing; else 0.
std::size_t fileSizeHint(int fd) noexcept {
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0) return 0;
  return static_cast<std::size_t>(info.st_size);
}

}  // namespace

Secret readSecretLine(std::string_view prompt, std::string_view what) {
  Secret line;
  if (::isatty(STDIN_FILENO)) {
    bool any = false;
    {
      const Prompt terminal;
      // Echo goes off before the prompt shows, so nothing typed after it is ever echoed.
      const EchoOff quiet(prompt);
      terminal.show(prompt);
      any = readLine(STDIN_FILENO, line, what);
      // Ctrl-D ends the input but not the line on the screen, which the next message would
      // continue.
      if (line.size() == 0 || line.view().back() != '\n') terminal.show("\n");
    }
    if (!any) throw UsageError("no " + std::string(what) + " was typed");
  } else if (!readLine(STDIN_FILENO, line, what)) {
    throw UsageError("the " + std::string(what) + " is read from standard input, which is empty");
  }
  line.dropLineEnd();
  return line;
}

bool inputIsTerminal() noexcept {
  return ::isatty(STDIN_FILENO) == 1;
}

Secret readAllInput(std::string_view what, std::string_view none) {
  if (::isatty(STDIN_FILENO)) {
    Prompt().show("quorvane: reading the " + std::string(what) +
                  " from the terminal; end it with Ctrl-D\n");
  }
  Secret all;
  const std::size_t hint = fileSizeHint(STDIN_FILENO);
  for (std::size_t block = hint > 0 && hint <= kTextLimit ? hint + 1 : kBlock;; block = kBlock) {
    const long got = all.readFrom(STDIN_FILENO, std::min(block, kTextLimit + 1 - all.size()));
    if (got < 0) readFailed(what);
    if (got == 0) break;
    if (all.size() > kTextLimit) {
      throw UsageError("the " + std::string(what) + " is longer than " +
                       counted(kTextLimit >> 20, "MiB"));
    }
  }
  if (all.size() == 0) {
    throw UsageError("no " + std::string(what) + " on standard input" + std::string(none));
  }
  all.dropLineEnd();
  return all;
}

namespace {

// PrivateFile is a kind of file that holds one secret: its option, what it is called in
// messages, the most bytes it may have and what it holds.
struct PrivateFile {
  std::string_view option;
  std::string_view label;
  std::size_t limit;
  std::string_view holds;
};

constexpr PrivateFile kKeyFile{"--key-file", "key file", kKeyFileLimit, "one key text"};
constexpr PrivateFile kPasswordFile{"--password-file", "password file", kLineLimit,
                                    "one line, the password"};

// readPrivateFile reads the file `path` of the kind `kind`, its line end removed. Every reason
// it cannot be used is a usage error that names the file; a file that other users can read gives
// a warning.
Secret readPrivateFile(const std::string& path, const PrivateFile& kind) {
  if (path.empty()) throw UsageError(std::string(kind.option) + " needs a file name");
  const std::string name = std::string(kind.label) + " " + visible(path);
  // Non-blocking, so that a FIFO or a device named as the file cannot hold the command.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) throw UsageError("cannot open the " + name + ": " + std::strerror(errno));
  struct stat info {};
  Secret content;
  bool read = false;
  int error = 0;
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
      static_cast<std::size_t>(info.st_size) <= kind.limit) {
    for (;;) {
      const long got = content.readFrom(fd, kind.limit + 1 - content.size());
      if (got <= 0 || content.size() > kind.limit) {
        read = got == 0;
        error = got < 0 ? errno : 0;
        break;
      }
    }
  }
  ::close(fd);
  if (!S_ISREG(info.st_mode)) throw UsageError("the " + name + " is not a regular file");
  if (error != 0) throw UsageError("cannot read the " + name + ": " + std::strerror(error));
  if (!read) {
    throw UsageError("the " + name + " is larger than " + counted(kind.limit, "byte") + "; a " +
                     std::string(kind.label) + " holds " + std::string(kind.holds));
  }
  if ((info.st_mode & (S_IRGRP | S_IROTH)) != 0) {
    writeError("warning: other users can read the " + name + "; chmod 600 it");
  }
  content.dropLineEnd();
  return content;
}

// requireOneLine refuses a password that holds a line feed: the source held more than one line,
// and taking the first would drop the rest unseen.
void requireOneLine(const Secret& password, const std::string& source) {
  if (password.view().find('\n') != std::string_view::npos) {
    throw UsageError("the " + source +
                     " holds more than one line; it holds the password alone, on one line");
  }
}

}  // namespace

Secret readKeyFile(const std::string& path) {
  Secret key = readPrivateFile(path, kKeyFile);
  if (!isKeyText(key.view())) {
    throw UsageError("the key file " + visible(path) +
                     " does not hold a key text: one line, the Base64 text of 32 bytes, as "
                     "`quorvane key --out FILE` writes it");
  }
  return key;
}

Secret readPasswordFile(const std::string& path) {
  Secret password = readPrivateFile(path, kPasswordFile);
  requireOneLine(password, "password file " + visible(path));
  return password;
}

Secret readPasswordDescriptor(int fd) {
  const std::string name = "password descriptor " + std::to_string(fd);
  if (fd == STDOUT_FILENO || fd == STDERR_FILENO) {
    throw UsageError("the " + name + " is standard output or standard error; give one open for " +
                     "reading");
  }
  // The copy of standard output that the command made is not one the caller gave it.
  const bool ours = fd == outputDescriptor();
  const int flags = ours ? -1 : ::fcntl(fd, F_GETFL);
  if (flags < 0 || (flags & O_ACCMODE) == O_WRONLY) {
    throw UsageError("cannot read the " + name + ": " +
                     std::strerror(flags < 0 && !ours ? errno : EBADF));
  }
  if (::isatty(fd)) {
    throw UsageError("the " + name +
                     " is a terminal; leave --password-fd out to be asked for the password");
  }
  Secret password;
  for (;;) {
    const long got = password.readFrom(fd, kLineLimit + 1 - password.size());
    if (got < 0) throw UsageError("cannot read the " + name + ": " + std::strerror(errno));
    if (got == 0) break;
    if (password.size() > kLineLimit) {
      throw UsageError("the " + name + " gives more than " + counted(kLineLimit, "byte") +
                       "; it gives one line, the password");
    }
  }
  password.dropLineEnd();
  requireOneLine(password, name);
  return password;
}

bool writeKeyFile(const std::string& path, std::string_view key, bool replace) {
  std::string target = path;
  int fd = -1;
  if (replace) {
    // A new file beside the old one, renamed over it: the key never sits in a file that others
    // could already read, and a failed write leaves the old key in place.
    target = path + ".XXXXXX";
    fd = ::mkostemp(target.data(), O_CLOEXEC);
  } else {
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0 && errno == EEXIST) {
      throw UsageError("the key file " + visible(path) + " exists; add --force to replace it");
    }
  }
  if (fd < 0) return false;
  Secret line;
  line.append(key);
  line.append("\n");
  // The first failure's errno, or 0.
  int failure = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0 ? writeAll(fd, line.view()) : errno;
  if (failure == 0 && ::fsync(fd) != 0) failure = errno;
  if (::close(fd) != 0 && failure == 0) failure = errno;
  if (failure == 0 && replace && ::rename(target.c_str(), path.c_str()) != 0) failure = errno;
  if (failure != 0) {
    ::unlink(target.c_str());
    errno = failure;
  }
  return failure == 0;
}

}  // namespace quorvane::tool
