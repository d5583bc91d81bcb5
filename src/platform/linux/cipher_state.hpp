// The Linux backend's state of one AES-CBC stream (AesCbcStream): this thread's OpenSSL context
// of the stream's direction, keyed for the stream, and the partial block carried from one call
// to the next, so that OpenSSL is handed whole blocks only and keeps no byte of a text.
#ifndef QUORVANE_PLATFORM_LINUX_CIPHER_STATE_HPP
#define QUORVANE_PLATFORM_LINUX_CIPHER_STATE_HPP

#include <cstddef>
#include <cstdint>

#include "platform/linux/openssl_context.hpp"
#include "platform/memory/secret.hpp"

namespace quorvane::platform {

struct AesCbcState {
  openssl::KeyedCipher cipher;
  SecretArray<16> carry;  // one AES block
  std::size_t carried = 0;
};

}  // namespace quorvane::platform

#endif  // QUORVANE_PLATFORM_LINUX_CIPHER_STATE_HPP
