#include "platform/cipher.hpp"

#include <openssl/err.h>

#include <climits>

#include "platform/openssl_handles.hpp"

#ifdef QUORVANE_FAULT_INJECTION
#include "fault_injection.hpp"
#endif

namespace quorvane::platform {
namespace {

// OpenSSL's update calls take int lengths; larger inputs go through in pieces of whole blocks.
constexpr std::size_t kMaxChunk =
    static_cast<std::size_t>(INT_MAX) / kAesBlockBytes * kAesBlockBytes;

EVP_CIPHER_CTX* context(void* ctx) noexcept {
  return static_cast<EVP_CIPHER_CTX*>(ctx);
}

}  // namespace

AesCbcStream::~AesCbcStream() {
  EVP_CIPHER_CTX_free(context(ctx_));
  if (marked_) ERR_pop_to_mark();
}

std::int32_t AesCbcStream::start(AesOperation operation, ByteView key, ByteView iv) noexcept {
#ifdef QUORVANE_FAULT_INJECTION
  if (const std::int32_t forced = testing::forcedCipherStatus(); forced != kAesSuccess) {
    return forced;
  }
#endif
  if (key.size() != kAesKeyBytes || iv.size() != kIvBytes) return kAesParamError;
  if (aes256CbcAlgorithm() == nullptr) return kAesMemoryFailure;
  ctx_ = EVP_CIPHER_CTX_new();
  if (ctx_ == nullptr) return kAesMemoryFailure;
  // A padding failure leaves entries on this thread's OpenSSL error queue; drop just ours so a
  // caller that also uses OpenSSL sees its own queue unchanged.
  ERR_set_mark();
  marked_ = true;
  decrypting_ = operation == AesOperation::kDecrypt;
  if (EVP_CipherInit_ex2(context(ctx_), aes256CbcAlgorithm(), key.data(), iv.data(),
                         decrypting_ ? 0 : 1, nullptr) != 1) {
    return kAesInternalError;
  }
  return kAesSuccess;
}

std::int32_t AesCbcStream::update(ByteView input, std::uint8_t* output,
                                  std::size_t* written) noexcept {
  std::size_t total = 0;
  *written = 0;
  for (ByteView rest = input; !rest.empty(); rest = rest.from(kMaxChunk)) {
    const ByteView piece = rest.first(kMaxChunk);
    int out = 0;
    if (EVP_CipherUpdate(context(ctx_), output + total, &out, piece.data(),
                         static_cast<int>(piece.size())) != 1) {
      return kAesInternalError;
    }
    total += static_cast<std::size_t>(out);
  }
  *written = total;
  return kAesSuccess;
}

std::int32_t AesCbcStream::finish(std::uint8_t* output, std::size_t* written) noexcept {
  int out = 0;
  *written = 0;
  if (EVP_CipherFinal_ex(context(ctx_), output, &out) != 1) {
    return decrypting_ ? kAesDecodeError : kAesInternalError;
  }
  *written = static_cast<std::size_t>(out);
  return kAesSuccess;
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
  std::size_t body = 0;
  if (const std::int32_t status = stream.update(input, output, &body); status != kAesSuccess) {
    return status;
  }
  std::size_t last = 0;
  if (const std::int32_t status = stream.finish(output + body, &last); status != kAesSuccess) {
    return status;
  }
  *written = body + last;
  return kAesSuccess;
}

}  // namespace quorvane::platform
