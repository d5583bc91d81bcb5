// The AES envelope decrypts over its own ciphertext; that must give what a separate output
// buffer gives, for one block, many blocks, and a padding that does not check.
#include <gtest/gtest.h>

#include <random>

#include "platform/cipher.hpp"

namespace quorvane::platform {
namespace {

TEST(AesCbcInPlace, DecryptsOverItsOwnInputAsIntoAnotherBuffer) {
  std::mt19937 rng(3);
  SecretBytes key(kAesKeyBytes), iv(kIvBytes);
  for (auto& b : key) b = static_cast<std::uint8_t>(rng());
  for (auto& b : iv) b = static_cast<std::uint8_t>(rng());
  for (const std::size_t n : {0, 1, 15, 16, 17, 1000, 70000}) {
    SecretBytes plain(n);
    for (auto& b : plain) b = static_cast<std::uint8_t>(rng());
    SecretBytes sealed(n + kAesBlockBytes);
    std::size_t c = 0;
    ASSERT_EQ(aesCbcCrypt(AesOperation::kEncrypt, key, iv, plain, sealed.data(), sealed.size(), &c),
              kAesSuccess);
    sealed.resize(c);
    std::size_t written = 0;
    ASSERT_EQ(aesCbcCrypt(AesOperation::kDecrypt, key, iv, sealed, sealed.data(), sealed.size(),
                          &written),
              kAesSuccess)
        << n;
    sealed.resize(written);
    EXPECT_EQ(sealed, plain) << n;
  }
  // Under another key the padding almost never checks, in place or not.
  SecretBytes other(key);
  other[0] ^= 1;
  SecretBytes sealed(64, 0x41), copy(64);
  std::size_t written = 0;
  const auto apart =
      aesCbcCrypt(AesOperation::kDecrypt, other, iv, sealed, copy.data(), copy.size(), &written);
  const auto inPlace = aesCbcCrypt(AesOperation::kDecrypt, other, iv, sealed, sealed.data(),
                                   sealed.size(), &written);
  EXPECT_EQ(apart, inPlace);
}

}  // namespace
}  // namespace quorvane::platform
