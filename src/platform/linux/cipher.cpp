// The Linux backend's AES-256-CBC: OpenSSL's, from the library's own context (openssl_context),
// on whole blocks. The partial block between calls and the padding are kept here, in wiping
// storage.
#include <algorithm>
#include <cstring>

#include "platform/cipher.hpp"

namespace quorvane::platform {

static_assert(decltype(AesCbcState::carry)::size() == kAesBlockBytes);

// The state's destructor gives the thread's context back, re-keyed under a zero key.
AesCbcStream::~AesCbcStream() = default;

std::int32_t AesCbcStream::open(ByteView key, ByteView iv) noexcept {
  if (!openssl::ciphersAvailable()) return kAesMemoryFailure;
  const openssl::CipherUse use =
      decrypting_ ? openssl::CipherUse::kCbcDecrypt : openssl::CipherUse::kCbcEncrypt;
  return state_.cipher.start(use, key.data(), iv.data()) ? kAesSuccess : kAesInternalError;
}

std::int32_t AesCbcStream::crypt(ByteView input, std::uint8_t* output,
                                 std::size_t* written) noexcept {
  *written = 0;
  AesCbcState& s = state_;
  const std::uint8_t* in = input.data();
  std::size_t n = input.size();
  std::size_t out = 0;
  if (s.carried > 0 && n > 0) {
    const std::size_t take = std::min(kAesBlockBytes - s.carried, n);
    std::memcpy(s.carry.data() + s.carried, in, take);
    s.carried += take;
    in += take;
    n -= take;
    if (s.carried < kAesBlockBytes) return kAesSuccess;
    if (!s.cipher.blocks(s.carry.data(), output, kAesBlockBytes)) return kAesInternalError;
    s.carried = 0;
    out = kAesBlockBytes;
  }
  const std::size_t whole = n / kAesBlockBytes * kAesBlockBytes;
  if (whole > 0) {
    if (!s.cipher.blocks(in, output + out, whole)) return kAesInternalError;
    out += whole;
  }
  if (n > whole) {
    std::memcpy(s.carry.data(), in + whole, n - whole);
    s.carried = n - whole;
  }
  *written = out;
  return kAesSuccess;
}

std::int32_t AesCbcStream::finishEncryption(std::uint8_t* output, std::size_t* written) noexcept {
  // PKCS#7: the carried bytes, then as many bytes of the pad length as fill the block.
  AesCbcState& s = state_;
  const std::size_t pad = kAesBlockBytes - s.carried;
  std::memset(s.carry.data() + s.carried, static_cast<int>(pad), pad);
  s.carried = 0;
  const bool ok = s.cipher.blocks(s.carry.data(), output, kAesBlockBytes);
  s.carry.wipe();
  if (!ok) return kAesInternalError;
  *written = kAesBlockBytes;
  return kAesSuccess;
}

}  // namespace quorvane::platform
