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

}  // namespace

std::int32_t aesCbcCrypt(AesOperation operation, ByteView key, ByteView iv, ByteView input,
                         std::uint8_t* output, std::size_t outputSize,
                         std::size_t* written) noexcept {
  *written = 0;
#ifdef QUORVANE_FAULT_INJECTION
  if (const std::int32_t forced = testing::forcedCipherStatus(); forced != kAesSuccess) {
    return forced;
  }
#endif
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
  const EVP_CIPHER* const algorithm = aes256CbcAlgorithm();
  if (algorithm == nullptr) return kAesMemoryFailure;
  const CipherContext ctx(EVP_CIPHER_CTX_new());
  if (ctx == nullptr) return kAesMemoryFailure;

  // A padding failure leaves entries on this thread's OpenSSL error queue; drop just ours so a
  // caller that also uses OpenSSL sees its own queue unchanged.
  ERR_set_mark();
  std::size_t total = 0;
  const std::int32_t status = [&]() noexcept {
    const int enc = operation == AesOperation::kEncrypt ? 1 : 0;
    if (EVP_CipherInit_ex2(ctx.get(), algorithm, key.data(), iv.data(), enc, nullptr) != 1) {
      return kAesInternalError;
    }
    for (ByteView rest = input; !rest.empty(); rest = rest.from(kMaxChunk)) {
      const ByteView piece = rest.first(kMaxChunk);
      int out = 0;
      if (EVP_CipherUpdate(ctx.get(), output + total, &out, piece.data(),
                           static_cast<int>(piece.size())) != 1) {
        return kAesInternalError;
      }
      total += static_cast<std::size_t>(out);
    }
    int out = 0;
    if (EVP_CipherFinal_ex(ctx.get(), output + total, &out) != 1) {
      return operation == AesOperation::kDecrypt ? kAesDecodeError : kAesInternalError;
    }
    total += static_cast<std::size_t>(out);
    return kAesSuccess;
  }();
  ERR_pop_to_mark();
  if (status == kAesSuccess) *written = total;
  return status;
}

}  // namespace quorvane::platform
