#include "platform/cipher.hpp"

#include <openssl/core_names.h>
#include <openssl/params.h>

#include "platform/linux/openssl_handles.hpp"

namespace quorvane::platform {

AesCbcStream::~AesCbcStream() {
  if (ctx_ != nullptr) cipher_->freeContext(ctx_);
}

std::int32_t AesCbcStream::open(ByteView key, ByteView iv) noexcept {
  const CipherImplementation* const aes = aes256Cbc();
  if (aes == nullptr) return kAesMemoryFailure;
  ctx_ = aes->newContext(aes->provider);
  if (ctx_ == nullptr) return kAesMemoryFailure;
  cipher_ = aes;
  // Decryption checks the padding itself (unpad), so that a bad padding takes the same time as
  // a good one and puts nothing on the thread's OpenSSL error queue.
  unsigned int padding = 0;
  const OSSL_PARAM noPadding[] = {OSSL_PARAM_construct_uint(OSSL_CIPHER_PARAM_PADDING, &padding),
                                  OSSL_PARAM_construct_end()};
  const int started =
      decrypting_ ? aes->decryptInit(ctx_, key.data(), key.size(), iv.data(), iv.size(), noPadding)
                  : aes->encryptInit(ctx_, key.data(), key.size(), iv.data(), iv.size(), nullptr);
  return started == 1 ? kAesSuccess : kAesInternalError;
}

std::int32_t AesCbcStream::crypt(ByteView input, std::uint8_t* output,
                                 std::size_t* written) noexcept {
  *written = 0;
  if (input.empty()) return kAesSuccess;
  std::size_t out = 0;
  if (cipher_->update(ctx_, output, &out, input.size() + kAesBlockBytes, input.data(),
                      input.size()) != 1) {
    return kAesInternalError;
  }
  *written = out;
  return kAesSuccess;
}

std::int32_t AesCbcStream::finishEncryption(std::uint8_t* output, std::size_t* written) noexcept {
  std::size_t out = 0;
  if (cipher_->final(ctx_, output, &out, kAesBlockBytes) != 1) return kAesInternalError;
  *written = out;
  return kAesSuccess;
}

}  // namespace quorvane::platform
