// Failures that a healthy machine never shows: the OS random generator or the cipher refusing,
// a reader of standard output that goes between the poll and the write.
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <functional>
#include <thread>
#include <vector>

#include "codecs/aes_envelope.hpp"
#include "platform/diagnostic.hpp"
#include "platform/fault_injection.hpp"
#include "quorvane/quorvane.h"
#include "quorvane/quorvane.hpp"
#include "support/aes_seal.hpp"
#include "support/test_util.hpp"

namespace quorvane::testing {
namespace {

using test::captureStdout;

const std::string kKey = *Quorvane::generateRandomAESKeyString();

// cResult runs a C text function and reports whether it delivered, checking that a refusal
// leaves no buffer behind.
bool cResult(const std::function<int(char**, std::size_t*)>& call) {
  char* out = reinterpret_cast<char*>(1);
  std::size_t length = 1;
  const int status = call(&out, &length);
  const bool delivered = status == 0 && out != nullptr;
  if (delivered) {
    quorvane_free(out);
  } else {
    EXPECT_TRUE(out == nullptr && length == 0);
  }
  return delivered;
}

// Room that a `_to` function's storage gives, every byte first set to 0xA5 (one more past the
// result, which the library must leave alone).
struct Room {
  std::vector<unsigned char> bytes;
  bool given = false;

  static char* give(void* context, std::size_t n) {
    auto* room = static_cast<Room*>(context);
    room->bytes.assign(n + 1, 0xA5);
    room->given = true;
    return reinterpret_cast<char*>(room->bytes.data());
  }
  [[nodiscard]] bool wiped() const {
    return given &&
           std::count(bytes.begin(), bytes.end() - 1, 0) ==
               static_cast<std::ptrdiff_t>(bytes.size() - 1) &&
           bytes.back() == 0xA5;
  }
};

using ToCall = std::function<int(const quorvane_result_storage*)>;

// toResult runs a C text function into the caller's storage and reports whether it delivered,
// checking that a refusal after the room was given left it wiped.
bool toResult(const ToCall& call, Room* seen = nullptr) {
  Room room;
  const quorvane_result_storage storage{Room::give, &room};
  const int status = call(&storage);
  if (status != 0 && room.given) {
    EXPECT_TRUE(room.wiped());
  }
  if (seen != nullptr) *seen = room;
  return status == 0;
}

// Every operation that draws random bytes, by either source and through either interface.
TEST(RandomSourceFailure, MakesEveryDrawingOperationAbsentSilently) {
  const std::string large(100000, 'x');  // a long pad, drawn like a short one
  const std::vector<std::pair<const char*, std::function<bool()>>> rows = {
      {"key text", [] { return Quorvane::generateRandomAESKeyString().has_value(); }},
      {"salt", [] { return Quorvane::generateSalt().has_value(); }},
      {"envelope of a short text", [] { return Quorvane::otpEncode("secret").has_value(); }},
      {"envelope of the empty text", [] { return Quorvane::otpEncode("").has_value(); }},
      {"envelope of a large text", [&] { return Quorvane::otpEncode(large).has_value(); }},
      {"plain seed", [] { return Quorvane::encodeSeed("e", "p").has_value(); }},
      {"keyed seed", [] { return Quorvane::encodeSeed("e", "p", kKey).has_value(); }},
      {"token", [] { return Quorvane::computeLoginBearerToken("u", "h").has_value(); }},
      {"C key text",
       [] {
         return cResult([](char** o, std::size_t* n) {
           return quorvane_generate_random_aes_key_string(o, n);
         });
       }},
      {"C salt", [] { return cResult(quorvane_generate_salt); }},
      {"C envelope",
       [] {
         return cResult(
             [](char** o, std::size_t* n) { return quorvane_otp_encode("secret", 6, o, n); });
       }},
      {"C plain seed",
       [] {
         return cResult(
             [](char** o, std::size_t* n) { return quorvane_encode_seed("e", 1, "p", 1, o, n); });
       }},
      {"C keyed seed",
       [] {
         return cResult([](char** o, std::size_t* n) {
           return quorvane_encode_seed_with_key("e", 1, "p", 1, kKey.data(), kKey.size(), o, n);
         });
       }},
      {"C token",
       [] {
         return cResult([](char** o, std::size_t* n) {
           return quorvane_compute_login_bearer_token("u", 1, "h", 1, o, n);
         });
       }},
      {"C key text into storage",
       [] { return toResult(quorvane_generate_random_aes_key_string_to); }},
      {"C salt into storage", [] { return toResult(quorvane_generate_salt_to); }},
      {"C envelope into storage",
       [] { return toResult([](auto* s) { return quorvane_otp_encode_to("secret", 6, s); }); }},
      {"C envelope of a large text into storage",
       [&] {
         return toResult(
             [&](auto* s) { return quorvane_otp_encode_to(large.data(), large.size(), s); });
       }},
      {"C plain seed into storage",
       [] { return toResult([](auto* s) { return quorvane_encode_seed_to("e", 1, "p", 1, s); }); }},
      {"C keyed seed into storage",
       [] {
         return toResult([](auto* s) {
           return quorvane_encode_seed_with_key_to("e", 1, "p", 1, kKey.data(), kKey.size(), s);
         });
       }},
      {"C token into storage",
       [] {
         return toResult(
             [](auto* s) { return quorvane_compute_login_bearer_token_to("u", 1, "h", 1, s); });
       }},
  };
  for (const auto& [name, delivers] : rows) {
    ASSERT_TRUE(delivers()) << name << " fails with a working source";
    const FailingRandomSource failing;
    const auto [delivered, printed] = captureStdout(delivers);
    EXPECT_FALSE(delivered) << name;
    EXPECT_EQ(printed, "") << name;
  }
}

// An envelope's room is asked for before its pad is drawn: when the draw fails, the room the
// caller gave holds zeros, whatever it held before.
TEST(RandomSourceFailure, AfterTheCallersRoomWasGivenLeavesItWiped) {
  const std::string large(100000, 'x');
  const std::vector<std::pair<const char*, ToCall>> rows = {
      {"envelope", [](auto* s) { return quorvane_otp_encode_to("secret", 6, s); }},
      {"envelope of a large text",
       [&](auto* s) { return quorvane_otp_encode_to(large.data(), large.size(), s); }},
      {"plain seed", [](auto* s) { return quorvane_encode_seed_to("e", 1, "p", 1, s); }},
  };
  for (const auto& [name, call] : rows) {
    const FailingRandomSource failing;
    Room room;
    EXPECT_FALSE(toResult(call, &room)) << name;
    EXPECT_TRUE(room.wiped()) << name << (room.given ? "" : ": no room was asked for");
  }
}

TEST(RandomSourceFailure, LeavesOtherThreadsAlone) {
  const FailingRandomSource failing;
  std::optional<std::string> elsewhere;
  std::thread([&] { elsewhere = Quorvane::otpEncode("text"); }).join();
  EXPECT_TRUE(elsewhere);
}

// drawsOf counts the calls of the OS generator that `f` makes on this thread.
template <class F>
std::uint64_t drawsOf(F&& f) {
  const std::uint64_t before = randomSource().draws;
  static_cast<void>(f());
  return randomSource().draws - before;
}

// Nothing is drawn for a call that is bound to fail: the IV (and then the pad) only once the key
// and the text have passed, the token's two pads (in one draw) only once both texts have.
TEST(RandomDraws, NoneForWorkThatCannotSucceed) {
  const std::string shortKey = kKey.substr(0, 40);                      // Base64 of 30 bytes
  EXPECT_EQ(drawsOf([&] { return test::aesSeal("text", kKey); }), 2u);  // the IV, the pad
  EXPECT_EQ(drawsOf([&] { return test::aesSeal("text", ""); }), 0u);
  EXPECT_EQ(drawsOf([&] { return test::aesSeal("text", shortKey); }), 0u);
  EXPECT_EQ(drawsOf([&] { return test::aesSeal("text", "not a key"); }), 0u);
  EXPECT_EQ(drawsOf([&] { return test::aesSeal("\xff", kKey); }), 0u);
  EXPECT_EQ(drawsOf([&] { return Quorvane::encodeSeed("e", "\xc3", kKey); }), 0u);

  EXPECT_EQ(drawsOf([] { return Quorvane::computeLoginBearerToken("u", "h"); }), 1u);
  // A long pad's one draw is the key of its keystream.
  EXPECT_EQ(drawsOf([] { return Quorvane::otpEncode(std::string(100000, 'x')); }), 1u);
  EXPECT_EQ(drawsOf([] { return Quorvane::otpEncode(std::string(100000, '\xff')); }), 0u);
  EXPECT_EQ(drawsOf([] { return Quorvane::computeLoginBearerToken("u", "\xff"); }), 0u);
  EXPECT_EQ(drawsOf([] { return Quorvane::computeLoginBearerToken("\xff", "h"); }), 0u);
  const FailingRandomSource failing;
  EXPECT_EQ(drawsOf([] { return Quorvane::computeLoginBearerToken("u", "h"); }), 1u);
}

TEST(CipherFailure, PrintsOneEncryptionLine) {
  const ScopedFault fault(forcedCipherStatus(), -4305);
  const auto [seed, printed] = captureStdout([] { return Quorvane::encodeSeed("e", "p", kKey); });
  EXPECT_EQ(seed, std::nullopt);
  EXPECT_EQ(printed, "Encryption failed with status: -4305\n");
}

// The `_sink` form hands the encryption line to the sink, once, and writes nothing to fd 1; the
// room it was given is left wiped, as for any failure.
TEST(CipherFailure, HandsTheEncryptionLineToTheSink) {
  const ScopedFault fault(forcedCipherStatus(), -4305);
  struct Kept {
    std::string line;
    int calls = 0;
  } kept;
  const quorvane_diagnostic_sink sink = {[](void* context, const char* line, std::size_t length) {
                                           auto* k = static_cast<Kept*>(context);
                                           ++k->calls;
                                           k->line.assign(line, length);
                                         },
                                         &kept};
  std::string room;
  const quorvane_result_storage storage = {[](void* context, std::size_t length) {
                                             auto* r = static_cast<std::string*>(context);
                                             r->assign(length, 'x');
                                             return r->data();
                                           },
                                           &room};
  const std::string_view key = kKey;
  const auto [status, printed] = captureStdout([&] {
    return quorvane_encode_seed_with_key_sink("e", 1, "p", 1, key.data(), key.size(), &storage,
                                              &sink);
  });
  EXPECT_EQ(status, 1);
  EXPECT_EQ(printed, "");
  EXPECT_EQ(kept.calls, 1);
  EXPECT_EQ(kept.line, "Encryption failed with status: -4305\n");
  EXPECT_EQ(room.find_first_not_of('\0'), std::string::npos);
}

// A pad needs no cipher: a long one whose keystream fails is drawn from the OS source, after
// the keystream's key, and the envelope is made as usual.
TEST(CipherFailure, LeavesALongPadToTheOsSource) {
  const ScopedFault fault(forcedCipherStatus(), -4305);
  const std::string text(100000, 'x');
  std::optional<std::string> envelope;
  EXPECT_EQ(drawsOf([&] { return envelope = Quorvane::otpEncode(text); }), 2u);
  ASSERT_TRUE(envelope);
  EXPECT_EQ(Quorvane::otpDecode(*envelope), text);
}

TEST(CipherFailure, PrintsOneDecryptionLineWithTheStatusInDecimal) {
  const auto seed = Quorvane::encodeSeed("e", "p", kKey);
  ASSERT_TRUE(seed);
  for (const auto& [status, line] : std::initializer_list<std::pair<std::int32_t, const char*>>{
           {7, "Decryption failed with status: 7\n"},
           {-2147483647 - 1, "Decryption failed with status: -2147483648\n"}}) {
    const ScopedFault fault(forcedCipherStatus(), status);
    const auto [verified, printed] =
        captureStdout([&] { return Quorvane::decodeSeed(*seed, kKey); });
    EXPECT_FALSE(verified);
    EXPECT_EQ(printed, line);
  }
}

// writeAfterTheReaderWent points standard output at a pipe whose reader has gone, blocks SIGPIPE
// and raises one first as the host may have, writes the line with the poll taken over to report
// room, and ends the process with 0 when SIGPIPE is blocked and pending exactly as before.
[[noreturn]] void writeAfterTheReaderWent(bool blocked, bool pendingBefore) {
  int fds[2];
  if (pipe(fds) != 0 || dup2(fds[1], STDOUT_FILENO) != STDOUT_FILENO) _exit(2);
  close(fds[0]);
  close(fds[1]);
  sigset_t pipeOnly;
  sigemptyset(&pipeOnly);
  sigaddset(&pipeOnly, SIGPIPE);
  if (blocked) pthread_sigmask(SIG_BLOCK, &pipeOnly, nullptr);
  if (pendingBefore) raise(SIGPIPE);
  {
    const ScopedFault roomReported(forcedStdoutPollEvents(), static_cast<short>(POLLOUT));
    platform::writeDiagnosticLine("Decryption failed with status: ", 7);
  }
  sigset_t mask;
  sigset_t pending;
  pthread_sigmask(SIG_BLOCK, nullptr, &mask);
  sigpending(&pending);
  const bool asBefore = sigismember(&mask, SIGPIPE) == (blocked ? 1 : 0) &&
                        sigismember(&pending, SIGPIPE) == (pendingBefore ? 1 : 0);
  _exit(asBefore ? 0 : 1);
}

// The reader of standard output goes between the poll and the write: the write's SIGPIPE is
// taken back, whether or not the host blocks SIGPIPE, and one the host already had pending is
// left to it. Each row runs in a child process.
TEST(DiagnosticLine, ReaderGoneAfterThePollLeavesTheHostsSignalsAsTheyWere) {
  struct Row {
    const char* name;
    bool blocked;
    bool pendingBefore;
  };
  for (const Row& row :
       {Row{"SIGPIPE at its default", false, false}, Row{"SIGPIPE blocked", true, false},
        Row{"SIGPIPE blocked and pending", true, true}}) {
    EXPECT_EXIT(writeAfterTheReaderWent(row.blocked, row.pendingBefore),
                ::testing::ExitedWithCode(0), "")
        << row.name;
  }
}

// Standard output that is no socket takes the line by write once send says so (ENOTSOCK); a
// send that fails as a socket does drops the line: a write after it would hand the line to a
// socket that refused it, by a call that may block or raise SIGPIPE.
TEST(DiagnosticLine, OnlyNotASocketSendsTheLineTheOtherWay) {
  constexpr char kLine[] = "Decryption failed with status: 7\n";
  struct Row {
    const char* name;
    int sendError;
    bool written;
  };
  for (const Row& row : {Row{"not a socket", ENOTSOCK, true}, Row{"peer gone", EPIPE, false},
                         Row{"no room", EAGAIN, false}, Row{"connection reset", ECONNRESET, false},
                         Row{"no buffers", ENOBUFS, false}}) {
    const auto [done, printed] = captureStdout([&] {
      const ScopedFault failingSend(forcedSendError(), row.sendError);
      platform::writeDiagnosticLine("Decryption failed with status: ", 7);
      return true;
    });
    EXPECT_TRUE(done);
    EXPECT_EQ(printed, row.written ? kLine : "") << row.name;
  }
}

}  // namespace
}  // namespace quorvane::testing
