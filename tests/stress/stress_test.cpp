// All ten operations at once from many threads, every result checked against what went in or
// against the single-threaded answer, and every diagnostic line checked whole.
//
// Some threads force the cipher to fail (per-thread hooks of the fault-injection build) so that
// encryption and decryption lines with distinct statuses are written concurrently with all the
// successful calls. QUORVANE_STRESS_ITERATIONS sets the iterations per thread; otherwise
// QUORVANE_TEST_SCALE scales the default.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/fault_injection.hpp"
#include "quorvane/quorvane.hpp"
#include "support/sanitizers.hpp"
#include "support/test_scale.hpp"

namespace {

#ifdef QUORVANE_TEST_TSAN
constexpr int kDefaultIterations = 500;
#else
constexpr int kDefaultIterations = 2000;
#endif

int iterationsPerThread() {
  if (const char* value = std::getenv("QUORVANE_STRESS_ITERATIONS")) {
    const int n = std::atoi(value);
    if (n > 0) return n;
  }
  return static_cast<int>(
      quorvane::test::scaledSize("load test iterations per thread", kDefaultIterations, 20));
}

unsigned threadCount() {
  return std::max(8u, std::thread::hardware_concurrency());
}

bool isLowerHex(const std::string& text, std::size_t length) {
  return text.size() == length && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

bool isKeyText(const std::string& text) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  return text.size() == 44 && text.back() == '=' &&
         text.find_first_not_of(kAlphabet) == text.size() - 1;
}

// The credentials the threads cycle through, ASCII and not, with their single-threaded answers.
struct Account {
  std::string email, password, salt;
  std::string clientHash;  // computeClientHash(email, password, salt)
  std::string digestText;  // decodeSeed(encodeSeed(email, password))
};

std::vector<Account> makeAccounts() {
  std::vector<Account> accounts = {
      {"user@example.com", "correct horse", "00ff", {}, {}},
      {"  \u00c4BC@Exampl\u0130.org\u3000", "p\u00e4ss\u20ac\U0001d11e", "", {}, {}},
      {"", "", "", {}, {}},
      {"\u039f\u0394\u03a5\u03a3\u03a3\u0395\u03a5\u03a3@mail.gr",
       std::string(300, 'x'),
       "salt",
       {},
       {}},
  };
  for (Account& a : accounts) {
    a.clientHash = Quorvane::computeClientHash(a.email, a.password, a.salt).value();
    a.digestText = Quorvane::decodeSeed(Quorvane::encodeSeed(a.email, a.password).value()).value();
  }
  return accounts;
}

std::string encryptionLine(std::int32_t status) {
  return "Encryption failed with status: " + std::to_string(status) + "\n";
}
std::string decryptionLine(std::int32_t status) {
  return "Decryption failed with status: " + std::to_string(status) + "\n";
}

// A keyed seed whose AES envelope decodes to 17 bytes: its ciphertext is not whole blocks, so
// every verification of it writes the decryption line with the cipher's alignment status.
constexpr char kMisalignedEnvelope[] = "AAAAAAAAAAAAAAAAAAAAAAA=";  // 17 zero bytes
constexpr std::int32_t kAlignmentStatus = -4303;

// run is one thread's work; it counts each diagnostic line it causes and records failures.
void run(unsigned thread, int iterations, const std::vector<Account>& accounts,
         std::map<std::string, int>& lines, std::vector<std::string>& failures) {
  using quorvane::testing::forcedCipherStatus;
  using quorvane::testing::ScopedFault;
  const auto fail = [&](const std::string& what, int i) {
    if (failures.size() < 20) failures.push_back(what + " (iteration " + std::to_string(i) + ")");
  };
  const auto misaligned = Quorvane::otpEncode(kMisalignedEnvelope).value();
  // Odd threads force failures with statuses of their own, negative and positive.
  const bool faulty = thread % 2 == 1;
  const std::int32_t encryptStatus = -static_cast<std::int32_t>(1000 + thread);
  const std::int32_t decryptStatus = static_cast<std::int32_t>(2000 + thread);

  for (int i = 0; i < iterations; ++i) {
    const Account& a = accounts[(thread + static_cast<unsigned>(i)) % accounts.size()];

    const auto key = Quorvane::generateRandomAESKeyString();
    if (!key || !isKeyText(*key)) return fail("key text", i);
    const auto salt = Quorvane::generateSalt();
    if (!salt || !isLowerHex(*salt, 64)) return fail("salt text", i);
    if (Quorvane::computeClientHash(a.email, a.password, a.salt) != a.clientHash) {
      fail("client hash differs from the single-threaded one", i);
    }

    const std::string text = a.email + ":" + *salt;
    const auto envelope = Quorvane::otpEncode(text);
    if (!envelope || Quorvane::otpDecode(*envelope) != text) fail("envelope round trip", i);

    const auto plain = Quorvane::encodeSeed(a.email, a.password);
    if (!plain || Quorvane::decodeSeed(*plain) != a.digestText) fail("plain seed", i);

    const auto keyed = Quorvane::encodeSeed(a.email, a.password, *key);
    if (!keyed || !Quorvane::decodeSeed(*keyed, *key)) fail("keyed seed does not verify", i);
    if (Quorvane::decodeSeed(*keyed, Quorvane::generateRandomAESKeyString().value())) {
      // A wrong key verifies only if the opened field equals it: never in practice. Its
      // decryption line, if any, is not counted: whether padding checks is chance.
      fail("keyed seed verifies under another key", i);
    }

    if (Quorvane::decodeSeed(misaligned, *key)) fail("misaligned seed verifies", i);
    ++lines[decryptionLine(kAlignmentStatus)];

    const auto token = Quorvane::computeLoginBearerToken(a.email, a.clientHash);
    const auto tokenText = token ? Quorvane::otpDecode(*token) : std::nullopt;
    const std::string prefix = a.email + ":";
    if (!tokenText || tokenText->compare(0, prefix.size(), prefix) != 0 ||
        Quorvane::otpDecode(tokenText->substr(prefix.size())) != a.clientHash) {
      fail("token does not open to its parts", i);
    }

    if (faulty) {
      {
        const ScopedFault fault(forcedCipherStatus(), encryptStatus);
        if (Quorvane::encodeSeed(a.email, a.password, *key)) fail("forced encryption", i);
      }
      ++lines[encryptionLine(encryptStatus)];
      {
        const ScopedFault fault(forcedCipherStatus(), decryptStatus);
        if (Quorvane::decodeSeed(*keyed, *key)) fail("forced decryption", i);
      }
      ++lines[decryptionLine(decryptStatus)];
    }
  }
}

TEST(Stress, AllOperationsAtOnceFromManyThreads) {
  const std::vector<Account> accounts = makeAccounts();
  const unsigned threads = threadCount();
  const int iterations = iterationsPerThread();
  std::vector<std::map<std::string, int>> lines(threads);
  std::vector<std::vector<std::string>> failures(threads);

  ::testing::internal::CaptureStdout();
  {
    std::atomic<bool> go{false};
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t) {
      pool.emplace_back([&, t] {
        while (!go.load()) std::this_thread::yield();
        run(t, iterations, accounts, lines[t], failures[t]);
      });
    }
    go = true;
    for (auto& thread : pool) thread.join();
  }
  const std::string printed = ::testing::internal::GetCapturedStdout();

  for (unsigned t = 0; t < threads; ++t) {
    for (const auto& failure : failures[t]) ADD_FAILURE() << "thread " << t << ": " << failure;
  }

  // Every printed line is whole and one of the expected ones; wrong-key lines aside, each
  // appears exactly as often as it was caused.
  std::map<std::string, int> expected;
  for (const auto& perThread : lines) {
    for (const auto& [line, count] : perThread) expected[line] += count;
  }
  ASSERT_TRUE(printed.empty() || printed.back() == '\n') << "last line cut off";
  std::map<std::string, int> seen;
  std::size_t begin = 0;
  while (begin < printed.size()) {
    const std::size_t end = printed.find('\n', begin) + 1;
    ++seen[printed.substr(begin, end - begin)];
    begin = end;
  }
  const std::string wrongKeyLine = decryptionLine(-4304);
  seen.erase(wrongKeyLine);
  EXPECT_EQ(seen, expected);
}

}  // namespace
