/*
 * Checks AES-256-CBC encryption and decryption, and the padding check behind them, against
 * published vectors and hand-made faults. All tests but the one for unpad go through crypt, which
 * turns one aesCbcCrypt call into a status and the bytes it reported; encrypt and decrypt add only
 * the direction and an output size with a block to spare. The last test depends on state shared
 * with OpenSSL, the calling thread's error queue, and so empties it first.
 */
#include "platform/cipher.hpp"

#include <gtest/gtest.h>
#include <openssl/err.h>

#include <algorithm>
#include <iterator>

#include <fstream>
#include <sstream>

#include "support/test_util.hpp"

namespace quorvane::platform {
namespace {

using test::fromHex;
using test::toHex;

struct Outcome {
  std::int32_t status;
  std::string bytes;
};

Outcome crypt(AesOperation operation, std::string_view key, std::string_view iv,
              std::string_view input, std::size_t outputSize) {
  std::string output(outputSize, '\0');
  // 99 marks a count that was never stored. Were it left so on a failure, the resize below would
  // yield 99 bytes, so the tests that expect empty bytes also prove that a failure reports 0
  // written.
  std::size_t written = 99;
  const std::int32_t status =
      aesCbcCrypt(operation, key, iv, input, reinterpret_cast<std::uint8_t*>(output.data()),
                  output.size(), &written);
  output.resize(written);
  return {status, output};
}

// PKCS#7 adds 1 to 16 bytes, so one extra block of room is enough: 64 bytes of plaintext become
// 80, exactly the size offered.
Outcome encrypt(std::string_view key, std::string_view iv, std::string_view plain) {
  return crypt(AesOperation::kEncrypt, key, iv, plain, plain.size() + kAesBlockBytes);
}

Outcome decrypt(std::string_view key, std::string_view iv, std::string_view cipher) {
  return crypt(AesOperation::kDecrypt, key, iv, cipher, cipher.size() + kAesBlockBytes);
}

// NIST SP 800-38A F.2.5 and F.2.6 (CBC-AES256), followed by the full block of PKCS#7 padding
// that its 64-byte plaintext gets.
TEST(AesCbc, MatchesNistSp80038aWithItsPaddingBlock) {
  const std::string key =
      fromHex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
  const std::string iv = fromHex("000102030405060708090a0b0c0d0e0f");
  const std::string plain = fromHex(
      "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
      "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710");
  const std::string nist =
      "f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d"
      "39f23369a9d9bacfa530e26304231461b2eb05e2c39be9fcda6c19078c6a9d1b";
  const std::string padded = nist + "3f461796d6b0d6b2e0c2a72b4d80e644";

  const Outcome sealed = encrypt(key, iv, plain);
  ASSERT_EQ(sealed.status, kAesSuccess);
  EXPECT_EQ(toHex(sealed.bytes), padded);

  const Outcome opened = decrypt(key, iv, fromHex(padded));
  ASSERT_EQ(opened.status, kAesSuccess);
  EXPECT_EQ(opened.bytes, plain);
}

// Project Wycheproof, AES-CBC-PKCS5, 256-bit keys (see the data file for the source).
TEST(AesCbc, PassesTheWycheproofVectors) {
  std::ifstream file(QUORVANE_TEST_DATA "/wycheproof_aes256_cbc_pkcs5.tsv");
  ASSERT_TRUE(file) << "missing test data";
  int valid = 0, invalid = 0;
  for (std::string line; std::getline(file, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string id, result, key, iv, msg, ct;
    fields >> id >> result >> key >> iv >> msg >> ct;
    SCOPED_TRACE("tcId " + id);
    const Outcome opened = decrypt(fromHex(key), fromHex(iv), fromHex(ct));
    if (result == "valid") {
      ++valid;
      EXPECT_EQ(opened.status, kAesSuccess);
      EXPECT_EQ(toHex(opened.bytes), toHex(fromHex(msg)));
      const Outcome sealed = encrypt(fromHex(key), fromHex(iv), fromHex(msg));
      EXPECT_EQ(sealed.status, kAesSuccess);
      EXPECT_EQ(toHex(sealed.bytes), ct);
    } else {
      ++invalid;
      EXPECT_NE(opened.status, kAesSuccess);
      EXPECT_TRUE(opened.bytes.empty());
    }
  }
  // Exact counts keep the test from passing on an empty or truncated data file, where the loop
  // would check little or nothing.
  EXPECT_EQ(valid, 24);
  EXPECT_EQ(invalid, 48);
}

TEST(AesCbc, ReportsEachFailureWithItsOwnStatus) {
  const std::string key(32, 'k'), iv(16, 'i');
  // Empty plaintext encrypts to one block of padding alone. Cases below spoil this well-formed
  // ciphertext, its iv or its key in one respect each, so a status has a single cause.
  const std::string block = encrypt(key, iv, "").bytes;
  ASSERT_EQ(block.size(), 16u);

  // A 24-byte key would do for AES-192, yet must be refused here. "abc" pads to 16 bytes, so 15 is
  // the largest output size that is still too small.
  struct Case {
    const char* name;
    Outcome outcome;
    std::int32_t status;
  } const cases[] = {
      {"24-byte key", encrypt(std::string(24, 'k'), iv, "x"), kAesParamError},
      {"15-byte iv", decrypt(key, std::string(15, 'i'), block), kAesParamError},
      {"empty ciphertext", decrypt(key, iv, ""), kAesAlignmentError},
      {"partial block", decrypt(key, iv, block.substr(0, 15)), kAesAlignmentError},
      {"block and a byte", decrypt(key, iv, block + "x"), kAesAlignmentError},
      {"wrong key", decrypt(std::string(32, 'K'), iv, block), kAesDecodeError},
      {"output too small", crypt(AesOperation::kEncrypt, key, iv, "abc", 15), kAesBufferTooSmall},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.outcome.status, c.status) << c.name;
    EXPECT_TRUE(c.outcome.bytes.empty()) << c.name;
  }
}

// The padding is checked here, not by OpenSSL: every length 1 to 16 with its bytes right, and
// each way of getting it wrong.
TEST(AesCbc, UnpadAcceptsExactlyTheWellFormedPaddings) {
  for (unsigned pad = 1; pad <= 16; ++pad) {
    std::uint8_t block[kAesBlockBytes];
    // For pad 3, bytes 0 to 12 become 0x41 and bytes 13 to 15 become 3.
    for (unsigned i = 0; i < kAesBlockBytes; ++i)
      block[i] = static_cast<std::uint8_t>(i < 16 - pad ? 0x41 : pad);
    EXPECT_EQ(unpad(block), pad);
    // At pad 16 no data byte precedes the padding, and the index below would wrap.
    if (pad < 16) {
      block[16 - pad - 1] = static_cast<std::uint8_t>(pad);  // a longer run still reads as pad
      EXPECT_EQ(unpad(block), pad);
    }
    // At pad 3, byte 13 becomes 0x83 while the last byte still says 3, so only a check of the
    // whole run catches it. At pad 1 the changed byte is the length itself, now 0x81.
    block[16 - pad] ^= 0x80;  // the first padding byte wrong
    EXPECT_EQ(unpad(block), 0u) << pad;
  }
  // The whole block holds the value, so no byte mismatches and the range 1 to 16 alone must refuse
  // it.
  for (const unsigned last : {0u, 17u, 0x80u, 0xFFu}) {
    std::uint8_t block[kAesBlockBytes];
    std::fill(std::begin(block), std::end(block), static_cast<std::uint8_t>(last));
    EXPECT_EQ(unpad(block), 0u) << last;
  }
}

// A bad padding leaves the thread's OpenSSL error queue as it was, the caller's entries included.
TEST(AesCbc, ABadPaddingLeavesTheErrorQueueAlone) {
  // An entry left by earlier work on this thread would come out of ERR_get_error first and upset
  // the comparison below.
  ERR_clear_error();
  ERR_raise(ERR_LIB_USER, 7);
  const unsigned long before = ERR_peek_last_error();
  const std::string key(32, 'k');
  const std::string iv(16, 'i');
  const Outcome bad = crypt(AesOperation::kDecrypt, key, iv, std::string(32, 'c'), 32);
  // Random-looking plaintext almost never ends in a valid padding; this one does not.
  EXPECT_EQ(bad.status, kAesDecodeError);
  // The peek reads the newest entry and the first get removes the oldest. Both being the caller's,
  // with 0 after them, shows that nothing was added or removed.
  EXPECT_EQ(ERR_peek_last_error(), before);
  EXPECT_EQ(ERR_get_error(), before);
  EXPECT_EQ(ERR_get_error(), 0u);
}

}  // namespace
}  // namespace quorvane::platform
