// What CBC mode with PKCS#7 padding adds to a backend's cipher, the same for every backend: the
// sizes checked, the last block held back and unpadded in constant time, and the whole-buffer
// operation.
#include <cstring>

#include "platform/cipher.hpp"

#ifdef QUORVANE_FAULT_INJECTION
#include "platform/fault_injection.hpp"
#endif

namespace quorvane::platform {

std::int32_t AesCbcStream::start(AesOperation operation, ByteView key, ByteView iv) noexcept {
#ifdef QUORVANE_FAULT_INJECTION
  if (const std::int32_t forced = testing::forcedCipherStatus(); forced != kAesSuccess) {
    return forced;
  }
#endif
  if (key.size() != kAesKeyBytes || iv.size() != kIvBytes) return kAesParamError;
  decrypting_ = operation == AesOperation::kDecrypt;
  return open(key, iv);
}

std::int32_t AesCbcStream::update(ByteView input, std::uint8_t* output,
                                  std::size_t* written) noexcept {
  if (!decrypting_) return crypt(input, output, written);
  // The last block seen is held back until finish, which unpads it. The cipher writes one block
  // further on, so that the held block can go in front of what it gives.
  std::uint8_t* const body = output + kAesBlockBytes;
  std::size_t produced = 0;
  if (const std::int32_t status = crypt(input, body, &produced); status != kAesSuccess) {
    return status;
  }
  if (produced == 0) return kAesSuccess;
  std::size_t n = 0;
  if (holding_) {
    std::memcpy(output, held_.data(), kAesBlockBytes);
    n = kAesBlockBytes;
  }
  std::memmove(output + n, body, produced - kAesBlockBytes);
  n += produced - kAesBlockBytes;
  std::memcpy(held_.data(), body + produced - kAesBlockBytes, kAesBlockBytes);
  holding_ = true;
  *written = n;
  return kAesSuccess;
}

std::int32_t AesCbcStream::finish(std::uint8_t* output, std::size_t* written) noexcept {
  *written = 0;
  if (!decrypting_) return finishEncryption(output, written);
  if (!holding_) return kAesDecodeError;
  const std::size_t pad = unpad(held_.data());
  if (pad == 0) return kAesDecodeError;
  std::memcpy(output, held_.data(), kAesBlockBytes - pad);
  *written = kAesBlockBytes - pad;
  return kAesSuccess;
}

std::size_t unpad(const std::uint8_t block[kAesBlockBytes]) noexcept {
  // Written here because OpenSSL's own check returns at the first bad byte and reports through
  // the error queue. Every byte is looked at, and only the verdict is branched on.
  const unsigned pad = block[kAesBlockBytes - 1];
  // Bit 8 and above of (x - 1) are set exactly when x is 0, of (16 - x) when x > 16.
  unsigned bad = ((pad - 1U) | (static_cast<unsigned>(kAesBlockBytes) - pad)) >> 8;
  for (unsigned i = 0; i < kAesBlockBytes; ++i) {
    // All ones when byte i lies in the padding: i >= 16 - pad.
    const unsigned inPad = 0U - (((i - (static_cast<unsigned>(kAesBlockBytes) - pad)) >> 31) ^ 1U);
    bad |= inPad & (block[i] ^ pad);
  }
  return bad == 0 ? pad : 0;
}

std::int32_t aesCbcCrypt(AesOperation operation, ByteView key, ByteView iv, ByteView input,
                         std::uint8_t* output, std::size_t outputSize,
                         std::size_t* written) noexcept {
  *written = 0;
  if (key.size() != kAesKeyBytes || iv.size() != kIvBytes) return kAesParamError;
  const std::size_t blocks = input.size() / kAesBlockBytes;
  std::size_t needed = 0;
  if (operation == AesOperation::kEncrypt) {
    needed = (blocks + 1) * kAesBlockBytes;
  } else {
    if (input.empty() || input.size() % kAesBlockBytes != 0) return kAesAlignmentError;
    needed = input.size();
  }
  if (outputSize < needed) return kAesBufferTooSmall;
  AesCbcStream stream;
  if (const std::int32_t status = stream.start(operation, key, iv); status != kAesSuccess) {
    return status;
  }
  // Whole buffers go through in place, so decryption is unpadded here rather than held back.
  std::size_t body = 0;
  if (const std::int32_t status = stream.crypt(input, output, &body); status != kAesSuccess) {
    return status;
  }
  if (operation == AesOperation::kDecrypt) {
    const std::size_t pad = unpad(output + body - kAesBlockBytes);
    if (pad == 0) return kAesDecodeError;
    *written = body - pad;
    return kAesSuccess;
  }
  std::size_t last = 0;
  if (const std::int32_t status = stream.finish(output + body, &last); status != kAesSuccess) {
    return status;
  }
  *written = body + last;
  return kAesSuccess;
}

}  // namespace quorvane::platform
