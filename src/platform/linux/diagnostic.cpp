#include "platform/diagnostic.hpp"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#ifdef QUORVANE_FAULT_INJECTION
#include "platform/fault_injection.hpp"
#endif

namespace quorvane::platform {
namespace {

// pollStdout asks, without waiting, what descriptor 1 can take now, into `out.revents`, and
// returns poll's result; the fault-injection build may answer for it.
int pollStdout(pollfd& out) noexcept {
#ifdef QUORVANE_FAULT_INJECTION
  if (const short forced = testing::forcedStdoutPollEvents(); forced != 0) {
    out.revents = forced;
    return 1;
  }
#endif
  int ready = 0;
  do {
    ready = ::poll(&out, 1, 0);
  } while (ready < 0 && errno == EINTR);
  return ready;
}

// sendStdout sends the line to descriptor 1 as to a socket, without waiting or signalling, and
// returns send's result; the fault-injection build may fail it with an error of its choice.
ssize_t sendStdout(const char* line, std::size_t length) noexcept {
#ifdef QUORVANE_FAULT_INJECTION
  if (const int forced = testing::forcedSendError(); forced != 0) {
    errno = forced;
    return -1;
  }
#endif
  ssize_t sent = 0;
  do {
    sent = ::send(STDOUT_FILENO, line, length, MSG_DONTWAIT | MSG_NOSIGNAL);
  } while (sent < 0 && errno == EINTR);
  return sent;
}

// writeWithoutSignals writes the line with SIGPIPE and SIGTTOU blocked on this thread, and takes
// back the SIGPIPE this write raised (the kernel sends it to the writing thread), but not one
// that was already pending, which belongs to the host. A terminal with TOSTOP set raises SIGTTOU
// at a write from a background process group, and its default stops the whole process; blocked
// in the writer, it is not raised at all, and the terminal takes the line.
ssize_t writeWithoutSignals(const char* line, std::size_t length) noexcept {
  sigset_t pipeOnly;
  sigemptyset(&pipeOnly);
  sigaddset(&pipeOnly, SIGPIPE);
  sigset_t blocked = pipeOnly;
  sigaddset(&blocked, SIGTTOU);
  sigset_t saved;
  if (pthread_sigmask(SIG_BLOCK, &blocked, &saved) != 0) return -1;
  sigset_t pending;
  sigemptyset(&pending);
  const bool pendingBefore = sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
  ssize_t wrote = 0;
  do {
    wrote = ::write(STDOUT_FILENO, line, length);
  } while (wrote < 0 && errno == EINTR);
  const int writeError = errno;
  if (wrote < 0 && writeError == EPIPE && !pendingBefore) {
    const timespec now = {0, 0};
    while (sigtimedwait(&pipeOnly, nullptr, &now) < 0 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &saved, nullptr);
  errno = writeError;
  return wrote;
}

}  // namespace

void writeStdoutLine(const char* line, std::size_t length) noexcept {
  // Past stdio, unflushed: fflush splits a half-written line, blocks, takes a lock fork can hold.
  //
  // Descriptor 1 must take the line now or not at all. Its flags are the host's (its open file
  // description may be shared), so instead of O_NONBLOCK the write waits for a zero-timeout
  // poll that reports room; a line of at most PIPE_BUF bytes then goes in whole, unless
  // another writer fills the pipe between the two calls.
  pollfd out = {STDOUT_FILENO, POLLOUT, 0};
  if (pollStdout(out) != 1 || (out.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0 ||
      (out.revents & POLLOUT) == 0) {
    return;
  }
  // A socket takes a write that neither blocks nor signals; anything else needs the signals held.
  // Only "not a socket" sends the line the other way: a socket's own error (its peer gone, no
  // room) drops it, as a second try would fail alike or write the line twice.
  if (sendStdout(line, length) < 0 && errno == ENOTSOCK) {
    static_cast<void>(writeWithoutSignals(line, length));
  }
}

}  // namespace quorvane::platform
