// The web backend's AES-256-CBC: the host's audited JavaScript implementation (bindings/web's
// host, aesCbc) on whole blocks, in place in memory of this module. The chaining between calls,
// the partial block and the padding are kept here, in wiping storage: the host is handed a key,
// an IV and whole blocks, and keeps nothing between calls.
#include <emscripten.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/cipher.hpp"
#include "platform/memory/pieces.hpp"

namespace quorvane::platform {
namespace {

// The blocks handed to the host at once, a piece; the host's implementation wants 4-byte
// alignment.
constexpr std::size_t kWorkBytes = kPieceBytes;

}  // namespace

// CbcWork is the stream's state. `chain` is the IV, then the last ciphertext block; `work`
// holds the partial block carried from the last call at its front.
struct CbcWork {
  alignas(16) SecretArray<kAesKeyBytes> key;
  alignas(16) SecretArray<kAesBlockBytes> chain;
  alignas(16) SecretArray<kWorkBytes> work;
  std::size_t held = 0;
};

namespace {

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

}  // namespace

AesCbcStream::~AesCbcStream() {
  delete state_.work;
}

std::int32_t AesCbcStream::open(ByteView key, ByteView iv) noexcept {
  CbcWork* const s = new (std::nothrow) CbcWork;
  if (s == nullptr) return kAesMemoryFailure;
  state_.work = s;
  std::memcpy(s->key.data(), key.data(), kAesKeyBytes);
  std::memcpy(s->chain.data(), iv.data(), kIvBytes);
  return kAesSuccess;
}

// Output is written only for input already read (nothing is carried at a stream's first call),
// so a first call may work in place.
std::int32_t AesCbcStream::crypt(ByteView input, std::uint8_t* output,
                                 std::size_t* written) noexcept {
  CbcWork& s = *state_.work;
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
      if (quorvane_host_aes_cbc(decrypting_ ? 1 : 0, s.key.data(), s.chain.data(), s.work.data(),
                                whole) != 1) {
        return kAesInternalError;
      }
      std::memcpy(s.chain.data(),
                  decrypting_ ? next.data() : s.work.data() + whole - kAesBlockBytes,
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

std::int32_t AesCbcStream::finishEncryption(std::uint8_t* output, std::size_t* written) noexcept {
  // PKCS#7: the carried bytes, then as many bytes of the pad length as fill the block.
  CbcWork& s = *state_.work;
  const std::size_t pad = kAesBlockBytes - s.held;
  std::memset(s.work.data() + s.held, static_cast<int>(pad), pad);
  if (quorvane_host_aes_cbc(0, s.key.data(), s.chain.data(), s.work.data(), kAesBlockBytes) != 1) {
    return kAesInternalError;
  }
  std::memcpy(output, s.work.data(), kAesBlockBytes);
  s.held = 0;
  *written = kAesBlockBytes;
  return kAesSuccess;
}

}  // namespace quorvane::platform
