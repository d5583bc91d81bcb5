// The web backend's SHA-256: the host's audited JavaScript implementation (bindings/web's host,
// sha256Chain). The host's hasher is a JavaScript object that C++ cannot own, so the stream
// gathers its input in wiping storage and hands it over whole, with the number of rounds, at
// finishChain: one call into the host per digest chain.
#include <emscripten.h>

#include <new>

#include "platform/digest.hpp"

namespace quorvane::platform {
namespace {

// quorvane_host_sha256_chain writes to `out` the digest of the n bytes at `input`, hashed again
// until `rounds` digests were taken; 1 on success, 0 when the host failed.
// clang-format off
EM_JS(int, quorvane_host_sha256_chain,
      (const std::uint8_t* input, std::size_t n, unsigned rounds, std::uint8_t* out), {
        try {
          const start = input >>> 0;
          const to = out >>> 0;
          return Module["quorvaneHost"].sha256Chain(HEAPU8.subarray(start, start + (n >>> 0)),
                                                    rounds >>> 0, HEAPU8.subarray(to, to + 32))
                     ? 1
                     : 0;
        } catch (error) {
          return 0;
        }
      });
// clang-format on

SecretBytes* gathered(unsigned char* state) noexcept {
  return std::launder(reinterpret_cast<SecretBytes*>(state));
}

}  // namespace

bool sha256Digest(ByteView input, Sha256Bytes& out) noexcept {
  return quorvane_host_sha256_chain(input.data(), input.size(), 1, out.data()) == 1;
}

Sha256Stream::Sha256Stream() noexcept {
  static_assert(sizeof(SecretBytes) <= sizeof state_ && alignof(SecretBytes) <= 8,
                "the stream's state holds the gathered input");
  new (state_.data()) SecretBytes;
}

// The gathered input is wiped as its storage goes, then state_ itself.
Sha256Stream::~Sha256Stream() {
  gathered(state_.data())->~SecretBytes();
}

void Sha256Stream::update(ByteView bytes) noexcept {
  if (!ok_ || bytes.empty()) return;
  try {
    append(*gathered(state_.data()), bytes);
  } catch (...) {
    ok_ = false;
  }
}

bool Sha256Stream::finishChain(unsigned rounds, Sha256Bytes& out) noexcept {
  if (!ok_ || rounds == 0) return false;
  SecretBytes& input = *gathered(state_.data());
  return quorvane_host_sha256_chain(input.data(), input.size(), rounds, out.data()) == 1;
}

}  // namespace quorvane::platform
