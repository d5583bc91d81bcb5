// Finding a long pad's keystream key in memory. A pad of 256 bytes or more is the AES-256-CTR
// keystream of a key drawn for it alone, with the counter starting at zero, so its first 16
// bytes are AES-256 of the zero block under that key: a 32-byte window whose AES-256 of the
// zero block is the pad's first block is that key (by chance once in 2^128). The library never
// says which key it drew; this finds it wherever a copy was left.
#ifndef QUORVANE_TESTS_SUPPORT_KEYSTREAM_KEY_HPP
#define QUORVANE_TESTS_SUPPORT_KEYSTREAM_KEY_HPP

#include <openssl/evp.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace quorvane::test {

// KeystreamKeyFinder looks for the key of the pad whose first 16 bytes it was given.
class KeystreamKeyFinder {
 public:
  explicit KeystreamKeyFinder(const std::uint8_t* padStart)
      : cipher_(EVP_CIPHER_fetch(nullptr, "AES-256-ECB", nullptr)), ctx_(EVP_CIPHER_CTX_new()) {
    std::memcpy(first_, padStart, sizeof first_);
  }
  ~KeystreamKeyFinder() {
    EVP_CIPHER_CTX_free(ctx_);
    EVP_CIPHER_free(cipher_);
  }
  KeystreamKeyFinder(const KeystreamKeyFinder&) = delete;
  KeystreamKeyFinder& operator=(const KeystreamKeyFinder&) = delete;

  // usable tells whether the finder's own cipher works.
  [[nodiscard]] bool usable() const { return cipher_ != nullptr && ctx_ != nullptr; }

  // foundIn tells whether the n bytes at `bytes` hold the key at any offset.
  [[nodiscard]] bool foundIn(const std::uint8_t* bytes, std::size_t n) {
    for (std::size_t at = 0; at + 32 <= n; ++at) {
      if (isKey(bytes + at)) return true;
    }
    return false;
  }

  // isKey tells whether the 32 bytes at `candidate` are the key.
  [[nodiscard]] bool isKey(const std::uint8_t* candidate) {
    static constexpr std::uint8_t kZeroBlock[16] = {};
    std::uint8_t block[32];
    int written = 0;
    if (EVP_EncryptInit_ex2(ctx_, cipher_, candidate, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_set_padding(ctx_, 0) != 1 ||
        EVP_EncryptUpdate(ctx_, block, &written, kZeroBlock, sizeof kZeroBlock) != 1) {
      return false;
    }
    return written == 16 && std::memcmp(block, first_, sizeof first_) == 0;
  }

 private:
  EVP_CIPHER* cipher_;
  EVP_CIPHER_CTX* ctx_;
  std::uint8_t first_[16];
};

}  // namespace quorvane::test

#endif  // QUORVANE_TESTS_SUPPORT_KEYSTREAM_KEY_HPP
