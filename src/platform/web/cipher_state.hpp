// The web backend's state of one AES-CBC stream (AesCbcStream): its key, chaining block and
// carried bytes, in wiping storage of the module's heap (web/cipher.cpp defines it), made when
// the stream starts and freed with it.
#ifndef QUORVANE_PLATFORM_WEB_CIPHER_STATE_HPP
#define QUORVANE_PLATFORM_WEB_CIPHER_STATE_HPP

namespace quorvane::platform {

struct CbcWork;

struct AesCbcState {
  CbcWork* work = nullptr;
};

}  // namespace quorvane::platform

#endif  // QUORVANE_PLATFORM_WEB_CIPHER_STATE_HPP
