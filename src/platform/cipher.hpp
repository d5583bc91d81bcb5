// The AES block operation: AES-256 (FIPS 197) in CBC mode (NIST SP 800-38A) with PKCS#7 padding
// (RFC 5652). It offers confidentiality only: nothing here detects a changed ciphertext.
#ifndef QUORVANE_PLATFORM_CIPHER_HPP
#define QUORVANE_PLATFORM_CIPHER_HPP

#include <cstddef>
#include <cstdint>

#include "platform/secret_buffer.hpp"

namespace quorvane::platform {

inline constexpr std::size_t kAesKeyBytes = 32;
inline constexpr std::size_t kAesBlockBytes = 16;
inline constexpr std::size_t kIvBytes = kAesBlockBytes;

enum class AesOperation : std::uint32_t { kEncrypt = 0, kDecrypt = 1 };

// Status values of aesCbcCrypt. Every failure has its own non-zero value; callers print it.
inline constexpr std::int32_t kAesSuccess = 0;
inline constexpr std::int32_t kAesParamError = -4300;      // key not 32 bytes or IV not 16
inline constexpr std::int32_t kAesBufferTooSmall = -4301;  // output cannot hold the result
inline constexpr std::int32_t kAesMemoryFailure = -4302;   // no cipher context or algorithm
inline constexpr std::int32_t kAesAlignmentError = -4303;  // ciphertext not a positive number
                                                           // of whole blocks
inline constexpr std::int32_t kAesDecodeError = -4304;     // padding does not check
inline constexpr std::int32_t kAesInternalError = -4305;   // the cipher service failed

// aesCbcCrypt encrypts (padding the input) or decrypts (checking and removing the padding)
// `input` under the 32-byte `key` and the 16-byte `iv`, writing into `output` of `outputSize`
// bytes. On kAesSuccess, `*written` is the number of result bytes; on any other status nothing
// of `output` is meaningful and `*written` is 0. Encryption needs input + 16 bytes of output at
// most, decryption input + 16; decryption may also write over `input` itself (output ==
// input.data(), with outputSize = input.size()).
[[nodiscard]] std::int32_t aesCbcCrypt(AesOperation operation, ByteView key, ByteView iv,
                                       ByteView input, std::uint8_t* output, std::size_t outputSize,
                                       std::size_t* written) noexcept;

// AesCbcStream is the same operation on an input given in pieces, so that a caller can
// encrypt a text it never holds whole. One context serves the whole call and is freed with the
// stream; the entries a failure leaves on this thread's OpenSSL error queue go with it too.
class AesCbcStream {
 public:
  AesCbcStream() noexcept = default;
  ~AesCbcStream();
  AesCbcStream(const AesCbcStream&) = delete;
  AesCbcStream& operator=(const AesCbcStream&) = delete;

  // start sets the operation, the 32-byte `key` and the 16-byte `iv`. Returns kAesSuccess,
  // kAesParamError, kAesMemoryFailure or kAesInternalError; nothing else may be called after a
  // failure.
  [[nodiscard]] std::int32_t start(AesOperation operation, ByteView key, ByteView iv) noexcept;
  // update writes the output of `input` so far to `output`, which has room for
  // input.size() + 16 bytes, and sets `*written`. Returns kAesSuccess or kAesInternalError.
  [[nodiscard]] std::int32_t update(ByteView input, std::uint8_t* output,
                                    std::size_t* written) noexcept;
  // finish writes the last block (encryption) or the last bytes after checking the padding
  // (decryption) to `output` (room for 16 bytes). Returns kAesSuccess, kAesDecodeError for a
  // padding that does not check, or kAesInternalError.
  [[nodiscard]] std::int32_t finish(std::uint8_t* output, std::size_t* written) noexcept;

 private:
  void* ctx_ = nullptr;  // EVP_CIPHER_CTX, kept out of this header
  bool marked_ = false;
  bool decrypting_ = false;
};

}  // namespace quorvane::platform

#endif  // QUORVANE_PLATFORM_CIPHER_HPP
