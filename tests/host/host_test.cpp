// The library inside host processes that fork, or whose standard output is broken. Each case
// runs in a child process under an alarm, so that a hang or a signal fails the case instead of
// stopping the suite.
#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "all_ten.hpp"
#include "support/sanitizers.hpp"

namespace quorvane::host {
namespace {

constexpr unsigned kChildSeconds = 10;  // far beyond the milliseconds a child needs

// Child is a forked process whose standard output (and nothing else) the parent reads.
struct Child {
  pid_t pid = -1;
  int output = -1;  // read end of the child's standard output, or -1
};

// startChild forks a child that runs `body` under an alarm and exits 0, or 1 when `body`
// returns false. With `capture`, the child's standard output is a pipe the parent reads.
Child startChild(const std::function<bool()>& body, bool capture) {
  int fds[2] = {-1, -1};
  if (capture && pipe(fds) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    alarm(kChildSeconds);
    if (capture) {
      dup2(fds[1], STDOUT_FILENO);
      close(fds[0]);
      close(fds[1]);
    }
    const bool ok = body();
    std::fflush(stdout);
    _exit(ok ? 0 : 1);
  }
  if (capture) close(fds[1]);
  return {pid, capture ? fds[0] : -1};
}

// readAll returns everything the child writes until it closes its end.
std::string readAll(int fd) {
  std::string text;
  char piece[4096];
  for (;;) {
    const ssize_t got = read(fd, piece, sizeof piece);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    text.append(piece, static_cast<std::size_t>(got));
  }
  close(fd);
  return text;
}

// exitDescription waits for the child and describes how it ended: "exit 0" for success.
std::string exitDescription(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) return "exit " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return std::string("killed by ") + strsignal(WTERMSIG(status));
  return "ended oddly";
}

// runChild runs `body` in a child process and describes how it ended.
std::string runChild(const std::function<bool()>& body) {
  const Child child = startChild(body, false);
  if (child.pid < 0) return "fork failed";
  return exitDescription(child.pid);
}

// A keyed seed whose AES envelope is 17 bytes: every check of it writes the decryption line
// with the cipher's alignment status, whatever the key.
const std::string kMisalignedSeed = *Quorvane::otpEncode("AAAAAAAAAAAAAAAAAAAAAAA=");
constexpr char kAlignmentLine[] = "Decryption failed with status: -4303\n";

// checkSeedsNormally makes the failing check that writes the line, then a passing one.
bool checkSeedsNormally() {
  const auto key = Quorvane::generateRandomAESKeyString().value_or("");
  if (Quorvane::decodeSeed(kMisalignedSeed, key)) return false;
  return Quorvane::decodeSeed(Quorvane::encodeSeed("e", "p", key).value_or(""), key);
}

// stdoutToAPipeWithNoReader points standard output at a pipe whose reader has gone.
bool stdoutToAPipeWithNoReader() {
  int fds[2];
  if (pipe(fds) != 0) return false;
  close(fds[0]);
  const bool pointed = dup2(fds[1], STDOUT_FILENO) == STDOUT_FILENO;
  close(fds[1]);
  return pointed;
}

// SignalState is the signal state a thread sees: its mask and what is pending for it.
struct SignalState {
  sigset_t mask, pending;
};

SignalState signalState() {
  SignalState state;
  pthread_sigmask(SIG_BLOCK, nullptr, &state.mask);
  sigpending(&state.pending);
  return state;
}

// sameSignals tells whether two sets hold the same signals.
bool sameSignals(const sigset_t& a, const sigset_t& b) {
  for (int sig = 1; sig < NSIG; ++sig) {
    if (sigismember(&a, sig) != sigismember(&b, sig)) return false;
  }
  return true;
}

// Four threads draw pads of 16 B to 64 KiB (from 256 B on, keystreams of the crypto library)
// without pause while the main thread forks eight children. Each child runs all ten operations
// and reports what it drew; a lock held by a drawing thread at the fork would hang it, a state
// copied into it would repeat its draws.
TEST(HostFork, ChildrenOfAProcessWhoseThreadsDrawPadsWorkAndDrawAfresh) {
#ifdef QUORVANE_TEST_SANITIZER_ALLOCATOR
  // Seen: a child waiting for good inside ThreadSanitizer's and AddressSanitizer's allocators
  // (LLVM 14's and GCC 12's), whose lock a drawing thread held at the fork. The runtime, not the
  // library, is what this build cannot fork.
  GTEST_SKIP() << "a sanitizer's allocator is not fork-safe in a threaded process";
#endif
  std::atomic<bool> stop{false};
  std::vector<std::thread> drawers;
  for (int t = 0; t < 4; ++t) {
    drawers.emplace_back([&stop] {
      while (!stop.load()) {
        for (std::size_t n = 16; n <= 64 * 1024 && !stop.load(); n *= 4) {
          if (!Quorvane::otpEncode(std::string(n, 'p'))) std::abort();
        }
      }
    });
  }
  std::vector<std::string> reports;
  std::vector<std::string> endings;
  for (int c = 0; c < 8; ++c) {
    const Child child = startChild(
        [] {
          const TenResults r = runAllTen(true);
          std::printf("%s\n%s\n%s\n%s\n%s\n%s\n%s\n", r.failures.c_str(), r.key.c_str(),
                      r.salt.c_str(), r.shortEnvelope.c_str(), r.longEnvelope.c_str(),
                      r.longSeed.c_str(), r.token.c_str());
          return r.failures.empty();
        },
        true);
    // No ASSERT here: the drawing threads must be stopped before the case ends.
    reports.push_back(child.pid < 0 ? "" : readAll(child.output));
    endings.push_back(child.pid < 0 ? "fork failed" : exitDescription(child.pid));
  }
  stop = true;
  for (auto& drawer : drawers) drawer.join();

  std::set<std::string> drawn;
  std::size_t values = 0;
  for (std::size_t c = 0; c < reports.size(); ++c) {
    EXPECT_EQ(endings[c], "exit 0") << "child " << c << ": " << reports[c];
    std::istringstream lines(reports[c]);
    std::string failures, value;
    std::getline(lines, failures);
    EXPECT_EQ(failures, "") << "child " << c;
    while (std::getline(lines, value)) {
      EXPECT_FALSE(value.empty()) << "child " << c;
      drawn.insert(value);
      ++values;
    }
  }
  EXPECT_EQ(values, 8u * 6u);
  EXPECT_EQ(drawn.size(), values) << "two children drew the same key, salt, pad or token";
}

// The process's first keyed calls, made by eight threads at once while the main thread forks
// eight children in a row, each of which makes keyed calls of its own. A lock of the crypto
// library that one of the threads held at a fork (during a fetch of the cipher) would leave that
// child waiting for good, until its alarm. This test process makes no keyed call itself, so in
// each try the threads' calls are the first in their process: a library that fetched the cipher
// at its first keyed call rather than at load would fetch it right then. A try fails at its
// first child that hangs.
TEST(HostFork, ChildrenOfAProcessWhoseThreadsMakeTheirFirstKeyedCallsWork) {
#ifdef QUORVANE_TEST_SANITIZER_ALLOCATOR
  GTEST_SKIP() << "a sanitizer's allocator is not fork-safe in a threaded process";
#endif
  constexpr int kTries = 30;  // a fetch in progress was met in about 2 tries of 5
  for (int attempt = 0; attempt < kTries; ++attempt) {
    const std::string ending = runChild([] {
      alarm(2 * kChildSeconds);  // each child's own alarm ends it first
      const auto key = Quorvane::generateRandomAESKeyString().value_or("");
      std::atomic<bool> go{false};
      std::atomic<int> failed{0};
      std::vector<std::thread> callers;
      for (int t = 0; t < 8; ++t) {
        callers.emplace_back([&] {
          while (!go.load()) {
          }
          const auto seed = Quorvane::encodeSeed("e", "p", key);
          if (!seed || !Quorvane::decodeSeed(*seed, key)) ++failed;
        });
      }
      go = true;
      std::vector<pid_t> children;
      for (int c = 0; c < 8; ++c) {
        children.push_back(startChild([] { return runAllTen(true).failures.empty(); }, false).pid);
      }
      bool childrenOk = true;
      for (const pid_t child : children) {
        const std::string childEnding = child < 0 ? "fork failed" : exitDescription(child);
        if (childEnding != "exit 0") std::fprintf(stderr, "child: %s\n", childEnding.c_str());
        childrenOk = childrenOk && childEnding == "exit 0";
      }
      for (auto& caller : callers) caller.join();
      return childrenOk && failed.load() == 0;
    });
    ASSERT_EQ(ending, "exit 0") << "try " << attempt + 1 << " of " << kTries;
  }
}

// The thread-local destructor of a thread that ends while the process goes on.
TEST(HostThreadExit, AllTenFromAThreadLocalDestructor) {
  struct AtThreadEnd {
    bool* ok;
    ~AtThreadEnd() { *ok = runAllTen(true).failures.empty(); }
  };
  EXPECT_EQ(runChild([] {
              bool ok = false;
              std::thread([&ok] { thread_local AtThreadEnd atEnd{&ok}; }).join();
              return ok;
            }),
            "exit 0");
}

// Standard output that cannot take the line: the call returns its normal result at once, the
// process lives on, and nothing of the line is left half-written.
TEST(HostStdout, ReaderGone) {
  EXPECT_EQ(runChild([] {
              if (!stdoutToAPipeWithNoReader()) return false;
              return checkSeedsNormally();  // SIGPIPE, left at its default, would kill
            }),
            "exit 0");
}

TEST(HostStdout, ReaderGoneWithSigpipeBlockedLeavesNoneForTheHost) {
  EXPECT_EQ(runChild([] {
              if (!stdoutToAPipeWithNoReader()) return false;
              sigset_t pipeOnly, pending;
              sigemptyset(&pipeOnly);
              sigaddset(&pipeOnly, SIGPIPE);
              pthread_sigmask(SIG_BLOCK, &pipeOnly, nullptr);
              if (!checkSeedsNormally()) return false;
              sigpending(&pending);
              return sigismember(&pending, SIGPIPE) == 0;
            }),
            "exit 0");
}

// A line that a live reader takes leaves the host's mask as it was and nothing pending, whatever
// the host blocks.
TEST(HostStdout, LiveReaderLeavesTheHostsSignalMaskAsItWasAndNothingPending) {
  for (const auto& blocked :
       std::vector<std::vector<int>>{{}, {SIGPIPE}, {SIGTTOU}, {SIGPIPE, SIGTTOU, SIGUSR1}}) {
    const Child child = startChild(
        [&blocked] {
          sigset_t hostMask;
          sigemptyset(&hostMask);
          for (const int sig : blocked) sigaddset(&hostMask, sig);
          pthread_sigmask(SIG_SETMASK, &hostMask, nullptr);
          if (!checkSeedsNormally()) return false;
          sigset_t nothing;
          sigemptyset(&nothing);
          const SignalState after = signalState();
          return sameSignals(after.mask, hostMask) && sameSignals(after.pending, nothing);
        },
        true);
    ASSERT_GE(child.pid, 0);
    const std::string written = readAll(child.output);
    EXPECT_EQ(exitDescription(child.pid), "exit 0") << blocked.size() << " signals blocked";
    EXPECT_EQ(written, kAlignmentLine) << blocked.size() << " signals blocked";
  }
}

// Standard output a socket whose peer has stopped reading: the write fails with EPIPE, which
// would come with a SIGPIPE.
TEST(HostStdout, SocketWhosePeerStoppedReading) {
  EXPECT_EQ(runChild([] {
              int fds[2];
              if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return false;
              if (dup2(fds[0], STDOUT_FILENO) != STDOUT_FILENO) return false;
              close(fds[0]);
              if (shutdown(fds[1], SHUT_RD) != 0) return false;
              return checkSeedsNormally();  // SIGPIPE, left at its default, would kill
            }),
            "exit 0");
}

// Standard output the controlling terminal (a pseudo-terminal), with TOSTOP set, and the
// process in a background process group: a write to the terminal would raise SIGTTOU, whose
// default stops the whole process. The line goes to the terminal and the process lives on.
TEST(HostStdout, TerminalWithTostopInABackgroundProcessGroup) {
  const Child session = startChild(
      [] {
        // This child leads a session of its own with the terminal as its controlling one, so its
        // process group is the terminal's foreground group and a child's new group is not.
        int terminal = -1, device = -1;
        if (setsid() < 0 || openpty(&terminal, &device, nullptr, nullptr, nullptr) != 0 ||
            ioctl(device, TIOCSCTTY, 0) != 0) {
          return false;
        }
        termios modes{};
        if (tcgetattr(device, &modes) != 0) return false;
        modes.c_lflag |= TOSTOP;
        if (tcsetattr(device, TCSANOW, &modes) != 0) return false;
        const pid_t background = fork();
        if (background == 0) {
          alarm(kChildSeconds);
          signal(SIGTTOU, SIG_DFL);
          sigset_t nothing;
          sigemptyset(&nothing);
          pthread_sigmask(SIG_SETMASK, &nothing, nullptr);
          if (setpgid(0, 0) != 0 || dup2(device, STDOUT_FILENO) != STDOUT_FILENO) _exit(1);
          _exit(checkSeedsNormally() && tcgetpgrp(device) != getpgrp() ? 0 : 1);
        }
        if (background < 0) return false;
        int status = 0;
        while (waitpid(background, &status, WUNTRACED) < 0 && errno == EINTR) {
        }
        if (WIFSTOPPED(status)) {
          std::fprintf(stderr, "stopped by %s\n", strsignal(WSTOPSIG(status)));
          kill(background, SIGKILL);
          waitpid(background, &status, 0);
          return false;
        }
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return false;
        // The terminal turns the line feed into a carriage return and a line feed.
        if (fcntl(terminal, F_SETFL, fcntl(terminal, F_GETFL) | O_NONBLOCK) != 0) return false;
        char shown[128] = {};
        const ssize_t got = read(terminal, shown, sizeof shown - 1);
        const std::string expected =
            std::string(kAlignmentLine, sizeof kAlignmentLine - 2) + "\r\n";
        if (got < 0 || std::string(shown, static_cast<std::size_t>(got)) != expected) {
          std::fprintf(stderr, "the terminal showed \"%s\"\n", shown);
          return false;
        }
        return true;
      },
      false);
  ASSERT_GE(session.pid, 0);
  EXPECT_EQ(exitDescription(session.pid), "exit 0");
}

TEST(HostStdout, PipeFull) {
  const Child child = startChild(
      [] {
        // Fill the pipe that is standard output; the parent reads it only after the child ends.
        const int flags = fcntl(STDOUT_FILENO, F_GETFL);
        fcntl(STDOUT_FILENO, F_SETFL, flags | O_NONBLOCK);
        const std::string filler(4096, 'f');
        while (write(STDOUT_FILENO, filler.data(), filler.size()) > 0) {
        }
        while (write(STDOUT_FILENO, filler.data(), 1) > 0) {
        }
        fcntl(STDOUT_FILENO, F_SETFL, flags);
        return checkSeedsNormally();
      },
      true);
  ASSERT_GE(child.pid, 0);
  // Wait for the child before reading, so that the pipe stays full while it calls.
  const std::string ending = exitDescription(child.pid);
  const std::string written = readAll(child.output);
  EXPECT_EQ(ending, "exit 0");
  EXPECT_EQ(written.find_first_not_of('f'), std::string::npos) << "part of a line got in";
}

TEST(HostStdout, DescriptorClosed) {
  EXPECT_EQ(runChild([] {
              close(STDOUT_FILENO);
              return checkSeedsNormally();
            }),
            "exit 0");
}

// The application's own buffered output is neither flushed nor split by the line: the line
// goes out whole, ahead of what stdio still holds.
TEST(HostStdout, LeavesTheApplicationsHalfWrittenLineWhole) {
  const Child child = startChild(
      [] {
        std::printf("the application's ");  // a pipe: stdio buffers it
        if (!checkSeedsNormally()) return false;
        std::printf("own line\n");
        return true;
      },
      true);
  ASSERT_GE(child.pid, 0);
  const std::string written = readAll(child.output);
  EXPECT_EQ(exitDescription(child.pid), "exit 0");
  EXPECT_EQ(written, std::string(kAlignmentLine) + "the application's own line\n");
}

}  // namespace
}  // namespace quorvane::host
