#include "platform/digest.hpp"

#include "platform/openssl_handles.hpp"

namespace quorvane::platform {
namespace {

bool digestInto(EVP_MD_CTX* ctx, const EVP_MD* md, const std::uint8_t* data, std::size_t size,
                std::uint8_t* out) noexcept {
  unsigned int written = 0;
  return EVP_DigestInit_ex2(ctx, md, nullptr) == 1 && EVP_DigestUpdate(ctx, data, size) == 1 &&
         EVP_DigestFinal_ex(ctx, out, &written) == 1 && written == kSha256Bytes;
}

}  // namespace

bool sha256Digest(ByteView input, Sha256Bytes& out) noexcept {
  return sha256Chain(input, 1, out);
}

bool sha256Chain(ByteView input, unsigned rounds, Sha256Bytes& out) noexcept {
  const EVP_MD* md = sha256Algorithm();
  const DigestContext ctx(EVP_MD_CTX_new());
  if (md == nullptr || ctx == nullptr || rounds == 0) return false;
  // One context serves every round; only the first round sees the caller's bytes.
  if (!digestInto(ctx.get(), md, input.data(), input.size(), out.data())) return false;
  for (unsigned round = 1; round < rounds; ++round) {
    if (!digestInto(ctx.get(), md, out.data(), out.size(), out.data())) return false;
  }
  return true;
}

}  // namespace quorvane::platform
