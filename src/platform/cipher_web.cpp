// The web backend's AES-256-CBC: the host's audited JavaScript implementation (bindings/web's
// host, aesCbc) on whole blocks, in place in memory of this module. The chaining between calls,
// the partial block and the padding are kept here, in wiping storage: the host is handed a key,
// an IV and whole blocks, and keeps nothing between calls.
#include <emscripten.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/cipher.hpp"

#ifdef QUORVANE_FAULT_INJECTION
#include "platform/fault_injection.hpp"
#endif

namespace quorvane::platform {
namespace {

// The blocks handed to the host at once; the host's implementation wants 4-byte alignment.
constexpr std::size_t kWorkBytes = 4096;

// CbcState is the stream's state. `chain` is the IV, then the last ciphertext block; `work`
// holds the partial block carried from the last call at its front.
struct CbcState {
  alignas(16) SecretArray<kAesKeyBytes> key;
  alignas(16) SecretArray<kAesBlockBytes> chain;
  alignas(16) SecretArray<kWorkBytes> work;
  std::size_t held = 0;
  bool decrypting = false;
};

// quorvane_host_aes_cbc encrypts (decrypt 0) or decrypts (1) the n bytes at `data`, a whole
// number of blocks, in place under the 32-byte key and the 16-byte IV, without padding; 1 on
// success, 0 when the host failed.
// clang-format off
EM_JS(int, quorvane_host_aes_cbc,
      (int decrypt, const std::uint8_t* key, const std::uint8_t* iv, std::uint8_t* data,
       std::size_t n),
      {
        try {
          const k = key >>> 0;
          const v = iv >>> 0;
          const d = data >>> 0;
          return Module["quorvaneHost"].aesCbc(Boolean(decrypt), HEAPU8.subarray(k, k + 32),
                                               HEAPU8.subarray(v, v + 16),
                                               HEAPU8.subarray(d, d + (n >>> 0)))
                     ? 1
                     : 0;
        } catch (error) {
          return 0;
        }
      });
// clang-format on

CbcState* state(void* ctx) noexcept {
  return static_cast<CbcState*>(ctx);
}

}  // namespace

AesCbcStream::~AesCbcStream() {
  delete state(ctx_);
}

std::int32_t AesCbcStream::start(AesOperation operation, ByteView key, ByteView iv) noexcept {
#ifdef QUORVANE_FAULT_INJECTION
  if (const std::int32_t forced = testing::forcedCipherStatus(); forced != kAesSuccess) {
    return forced;
  }
#endif
  if (key.size() != kAesKeyBytes || iv.size() != kIvBytes) return kAesParamError;
  CbcState* const s = new (std::nothrow) CbcState;
  if (s == nullptr) return kAesMemoryFailure;
  ctx_ = s;
  decrypting_ = operation == AesOperation::kDecrypt;
  s->decrypting = decrypting_;
  std::memcpy(s->key.data(), key.data(), kAesKeyBytes);
  std::memcpy(s->chain.data(), iv.data(), kIvBytes);
  return kAesSuccess;
}

// Output is written only for input already read (nothing is carried at a stream's first call),
// so a first call may work in place.
std::int32_t AesCbcStream::crypt(ByteView input, std::uint8_t* output,
                                 std::size_t* written) noexcept {
  CbcState& s = *state(ctx_);
  std::size_t total = 0;
  *written = 0;
  ByteView rest = input;
  do {
    const std::size_t take = std::min(rest.size(), kWorkBytes - s.held);
    if (take > 0) std::memcpy(s.work.data() + s.held, rest.data(), take);
    rest = rest.from(take);
    const std::size_t filled = s.held + take;
    const std::size_t whole = filled / kAesBlockBytes * kAesBlockBytes;
    if (whole > 0) {
      // Decryption chains on the last ciphertext block, which the call writes over.
      SecretArray<kAesBlockBytes> next;
      std::memcpy(next.data(), s.work.data() + whole - kAesBlockBytes, kAesBlockBytes);
      if (quorvane_host_aes_cbc(s.decrypting ? 1 : 0, s.key.data(), s.chain.data(), s.work.data(),
                                whole) != 1) {
        return kAesInternalError;
      }
      std::memcpy(s.chain.data(),
                  s.decrypting ? next.data() : s.work.data() + whole - kAesBlockBytes,
                  kAesBlockBytes);
      std::memcpy(output + total, s.work.data(), whole);
      total += whole;
    }
    s.held = filled - whole;
    std::memmove(s.work.data(), s.work.data() + whole, s.held);
  } while (!rest.empty());
  *written = total;
  return kAesSuccess;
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
  if (!decrypting_) {
    // PKCS#7: the carried bytes, then as many bytes of the pad length as fill the block.
    CbcState& s = *state(ctx_);
    const std::size_t pad = kAesBlockBytes - s.held;
    std::memset(s.work.data() + s.held, static_cast<int>(pad), pad);
    if (quorvane_host_aes_cbc(0, s.key.data(), s.chain.data(), s.work.data(), kAesBlockBytes) !=
        1) {
      return kAesInternalError;
    }
    std::memcpy(output, s.work.data(), kAesBlockBytes);
    s.held = 0;
    *written = kAesBlockBytes;
    return kAesSuccess;
  }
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
