// The AES block operation: AES-256 (FIPS 197) in CBC mode (NIST SP 800-38A) with PKCS#7 padding
// (RFC 5652). It offers confidentiality only: nothing here detects a changed ciphertext.
#ifndef QUORVANE_PLATFORM_CIPHER_HPP
#define QUORVANE_PLATFORM_CIPHER_HPP

#include <cstddef>
#include <cstdint>

#include "platform/memory/secret.hpp"

// Each backend declares the state of a stream its own way.
#if defined(__EMSCRIPTEN__)
#include "platform/web/cipher_state.hpp"
#else
#include "platform/linux/cipher_state.hpp"
#endif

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

// unpad returns the PKCS#7 padding length (1 to 16) of the last plaintext block, or 0 when the
// padding does not check. Its time does not depend on the block's bytes.
[[nodiscard]] std::size_t unpad(const std::uint8_t block[kAesBlockBytes]) noexcept;

// AesCbcStream is the same operation on an input given in pieces, so that a caller can
// encrypt or decrypt a text it never holds whole. One context serves the whole call and holds
// nothing of it once the stream goes (the backend's AesCbcState). Decryption holds the last block
// back until finish, which unpads it; a bad padding puts nothing on this thread's OpenSSL error
// queue.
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
  // input.size() + 32 bytes and does not overlap `input`, and sets `*written`. Returns
  // kAesSuccess or kAesInternalError.
  [[nodiscard]] std::int32_t update(ByteView input, std::uint8_t* output,
                                    std::size_t* written) noexcept;
  // crypt is update without holding anything back: every whole block goes out (bytes short of
  // one are carried to the next call), and `output` (room for input.size() + 16) may be `input`
  // itself while nothing is carried, as at a stream's first call. A decryption that uses it
  // unpads the last block itself instead of calling finish.
  [[nodiscard]] std::int32_t crypt(ByteView input, std::uint8_t* output,
                                   std::size_t* written) noexcept;
  // finish writes the last block (encryption) or the last bytes after checking the padding
  // (decryption) to `output` (room for 16 bytes). Returns kAesSuccess, kAesDecodeError for a
  // padding that does not check, or kAesInternalError.
  [[nodiscard]] std::int32_t finish(std::uint8_t* output, std::size_t* written) noexcept;

 private:
  // open is start for the backend, once the sizes are checked and the operation set.
  [[nodiscard]] std::int32_t open(ByteView key, ByteView iv) noexcept;
  // finishEncryption is finish for an encryption: the backend's last, padded block.
  [[nodiscard]] std::int32_t finishEncryption(std::uint8_t* output, std::size_t* written) noexcept;

  AesCbcState state_;  // the backend's, released with the stream
  bool decrypting_ = false;
  bool holding_ = false;
  SecretArray<kAesBlockBytes> held_{};
};

}  // namespace quorvane::platform

#endif  // QUORVANE_PLATFORM_CIPHER_HPP
