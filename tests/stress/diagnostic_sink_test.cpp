// The C interface's `_sink` forms from many threads at once, beside threads making the plain
// calls: each sink gets its own call's line, once, and the plain calls' lines all reach
// descriptor 1. The capture is the thread's own, so no call's line lands in another's sink.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "quorvane/quorvane.h"
#include "quorvane/quorvane.hpp"
#include "support/test_util.hpp"

namespace {

// A seed under kKey whose AES layer ends in a bad padding under kOtherKey (a fixed IV and pad,
// from the table of cases).
const std::string kSeed =
    "EBESExQVFhcYGRobHB0eHyAhIiMkJSYnKCkqKywtLi8wMTIzNDU2Nzg5Ojs8PT4/EBESExQVFhcYGRobHB0eHyAhIiMk"
    "JSYnKCkqKywtLi8wMTIzNDU2Nzg5Ojs8PT4/EBESExQVFhcYGRobHB0eHyAhIiMkJSYnKCkqKywtLi9/WlV6eyNFe2ho"
    "f3RtfG9tUmoQVlYTCURPTGxkRxllemACQ2JDAXEPS3EDFFtMR2pdPitJdlsmUUhBWU9LWEhxblcReRZdb09rUUAaVXtl"
    "fn5lSnBlU3JkWXgIQk5EUlN0YWdEeyIjQUlzX3l7R2pIGGdBa0lxSUZ4WVt6amtbSQ==";
const std::string kKey = "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=";
const std::string kOtherKey = "ICEiIyQlJicoKSorLC0uLzAxMjM0NTY3ODk6Ozw9Pj8=";
const std::string kLine = "Decryption failed with status: -4304\n";

TEST(DiagnosticSink, ThreadsEachGetTheirOwnLine) {
  constexpr int kThreads = 8;
  constexpr int kCalls = 200;
  std::vector<std::string> received(kThreads);
  std::vector<int> wrong(kThreads, 0);
  const auto [ignored, printed] = quorvane::test::captureStdout([&] {
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        for (int i = 0; i < kCalls; ++i) {
          if (t % 2 == 1) {
            // Plain calls: the line goes to descriptor 1; a good key writes none.
            wrong[t] += Quorvane::decodeSeed(kSeed, i % 2 == 0 ? kOtherKey : kKey) != (i % 2 == 1);
            continue;
          }
          std::string line;
          const quorvane_diagnostic_sink sink = {
              [](void* context, const char* text, std::size_t length) {
                static_cast<std::string*>(context)->append(text, length);
              },
              &line};
          const bool good = i % 2 == 1;
          const std::string& key = good ? kKey : kOtherKey;
          const int verified = quorvane_decode_seed_with_key_sink(kSeed.data(), kSeed.size(),
                                                                  key.data(), key.size(), &sink);
          wrong[t] += verified != (good ? 1 : 0) || line != (good ? std::string() : kLine);
          received[t] += line;
        }
      });
    }
    for (std::thread& thread : threads) thread.join();
    return 0;
  });
  static_cast<void>(ignored);
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(wrong[t], 0) << "thread " << t;
  }
  // Every plain call with the wrong key wrote its line, whole, and nothing else reached fd 1.
  const auto lines = static_cast<std::size_t>(std::count(printed.begin(), printed.end(), '\n'));
  EXPECT_EQ(lines, static_cast<std::size_t>(kThreads / 2 * kCalls / 2));
  EXPECT_EQ(printed.size(), lines * kLine.size());
}

}  // namespace
