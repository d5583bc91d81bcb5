// Failures that a healthy machine never shows: the pad source or the cipher refusing.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "fault_injection.hpp"
#include "quorvane/quorvane.hpp"
#include "support/test_util.hpp"

namespace quorvane::testing {
namespace {

using test::captureStdout;

const std::string kKey = *Quorvane::generateRandomAESKeyString();

TEST(PadSourceFailure, MakesEveryEnvelopeAbsentSilently) {
  const ScopedFault fault(forcedPadStatus(), -25300);
  const auto [results, printed] = captureStdout([] {
    return std::vector<std::optional<std::string>>{
        Quorvane::otpEncode("text"), Quorvane::otpEncode(""),  // asked for 0 bytes too
        Quorvane::encodeSeed("e", "p"), Quorvane::encodeSeed("e", "p", kKey),
        Quorvane::computeLoginBearerToken("u", "h")};
  });
  for (const auto& result : results) EXPECT_EQ(result, std::nullopt);
  EXPECT_EQ(printed, "");
}

TEST(PadSourceFailure, LeavesOtherThreadsAlone) {
  const ScopedFault fault(forcedPadStatus(), -1);
  std::optional<std::string> elsewhere;
  std::thread([&] { elsewhere = Quorvane::otpEncode("text"); }).join();
  EXPECT_TRUE(elsewhere);
}

TEST(CipherFailure, PrintsOneEncryptionLine) {
  const ScopedFault fault(forcedCipherStatus(), -4305);
  const auto [seed, printed] = captureStdout([] { return Quorvane::encodeSeed("e", "p", kKey); });
  EXPECT_EQ(seed, std::nullopt);
  EXPECT_EQ(printed, "Encryption failed with status: -4305\n");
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

}  // namespace
}  // namespace quorvane::testing
