#include "process.hpp"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

namespace quorvane::tool {

int writeAll(int fd, std::string_view text) noexcept {
  if (fd < 0) return EBADF;
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t wrote = ::write(fd, text.data() + done, text.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote < 0) return errno;
    if (wrote == 0) return EIO;
    done += static_cast<std::size_t>(wrote);
  }
  return 0;
}

void hardenProcess() noexcept {
  const rlimit noCore{0, 0};
  ::setrlimit(RLIMIT_CORE, &noCore);
  ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
}

namespace {
int claimedOutput = -1;
}  // namespace

int outputDescriptor() noexcept {
  return claimedOutput;
}

Output Output::claim() noexcept {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    // A closed standard output stays closed for the command: /dev/null is opened read-only on
    // it, so that the library's writes go nowhere and the command's own fail.
    const int null = ::open("/dev/null", fd == STDERR_FILENO ? O_WRONLY : O_RDONLY);
    if (null >= 0 && null != fd) {
      ::dup2(null, fd);
      ::close(null);
    }
  }
  // Writes to a reader that has gone fail with EPIPE instead of killing the command.
  std::signal(SIGPIPE, SIG_IGN);
  int saved = -1;
  if ((::fcntl(STDOUT_FILENO, F_GETFL) & O_ACCMODE) != O_RDONLY) {
    saved = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  }
  const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null >= 0) {
    ::dup2(null, STDOUT_FILENO);
    ::close(null);
  }
  claimedOutput = saved;
  return Output(saved);
}

Output::~Output() {
  if (fd_ >= 0) ::close(fd_);
}

bool Output::write(std::string_view text) noexcept {
  error_ = writeAll(fd_, text);
  return error_ == 0;
}

std::string Output::error() const {
  return std::strerror(error_);
}

bool Output::readerGone() const noexcept {
  return error_ == EPIPE;
}

bool Output::isTerminal() const noexcept {
  return fd_ >= 0 && ::isatty(fd_) == 1;
}

void writeError(std::string_view message) noexcept {
  // One write for the whole line, so that it never interleaves with another writer's.
  char line[1024];
  const std::string_view prefix = "quorvane: ";
  std::size_t length = 0;
  for (const std::string_view part : {prefix, message, std::string_view("\n")}) {
    const std::size_t room = sizeof line - 1 - length;
    const std::size_t take = part.size() < room ? part.size() : room;
    std::memcpy(line + length, part.data(), take);
    length += take;
  }
  if (line[length - 1] != '\n') line[length++] = '\n';
  writeAll(STDERR_FILENO, std::string_view(line, length));
}

}  // namespace quorvane::tool
