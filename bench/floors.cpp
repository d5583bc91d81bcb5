// OpenSSL's low-level SHA-256 functions are deprecated, and the library does not use them; they
// are here because they are the fastest OpenSSL path for short inputs, so they set the floor.
#define OPENSSL_SUPPRESS_DEPRECATED

#include "floors.hpp"

#include <nettle/aes.h>
#include <nettle/base16.h>
#include <nettle/base64.h>
#include <nettle/cbc.h>
#include <nettle/memxor.h>
#include <nettle/sha2.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>
#include <sys/random.h>

#include <climits>
#include <cstring>

namespace quorvane::bench::floors {
namespace {

const EVP_CIPHER* cbcCipher() {
  static const EVP_CIPHER* const cipher = EVP_CIPHER_fetch(nullptr, "AES-256-CBC", nullptr);
  return cipher;
}

const EVP_CIPHER* ctrCipher() {
  static const EVP_CIPHER* const cipher = EVP_CIPHER_fetch(nullptr, "AES-256-CTR", nullptr);
  return cipher;
}

// OpenSSL's byte counts are int; large requests go in pieces.
constexpr std::size_t kPiece = std::size_t{1} << 30;

std::size_t evpCrypt(const EVP_CIPHER* cipher, int enc, const std::uint8_t* key,
                     const std::uint8_t* iv, const std::uint8_t* in, std::size_t n,
                     std::uint8_t* out) noexcept {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  EVP_CipherInit_ex2(ctx, cipher, key, iv, enc, nullptr);
  std::size_t total = 0;
  for (std::size_t done = 0; done < n; done += kPiece) {
    const std::size_t piece = n - done < kPiece ? n - done : kPiece;
    int wrote = 0;
    EVP_CipherUpdate(ctx, out + total, &wrote, in + done, static_cast<int>(piece));
    total += static_cast<std::size_t>(wrote);
  }
  int wrote = 0;
  EVP_CipherFinal_ex(ctx, out + total, &wrote);
  EVP_CIPHER_CTX_free(ctx);
  return total + static_cast<std::size_t>(wrote);
}

void nettleAesEncrypt(const void* ctx, std::size_t n, std::uint8_t* dst, const std::uint8_t* src) {
  aes256_encrypt(static_cast<const aes256_ctx*>(ctx), n, dst, src);
}

void nettleAesDecrypt(const void* ctx, std::size_t n, std::uint8_t* dst, const std::uint8_t* src) {
  aes256_decrypt(static_cast<const aes256_ctx*>(ctx), n, dst, src);
}

}  // namespace

const char* name(Lib lib) noexcept {
  return lib == Lib::kOpenSsl ? "openssl" : "nettle";
}

const char* name(Fill fill) noexcept {
  switch (fill) {
    case Fill::kGetrandom:
      return "getrandom";
    case Fill::kDrbg:
      return "drbg";
    case Fill::kAesCtr:
      return "aesctr";
  }
  return "?";
}

void fillGetrandom(std::uint8_t* out, std::size_t n) noexcept {
  while (n > 0) {
    const ssize_t got = getrandom(out, n, 0);
    if (got <= 0) continue;
    out += got;
    n -= static_cast<std::size_t>(got);
  }
}

void fillRandBytes(std::uint8_t* out, std::size_t n) noexcept {
  for (std::size_t done = 0; done < n; done += kPiece) {
    RAND_bytes(out + done, static_cast<int>(n - done < kPiece ? n - done : kPiece));
  }
}

void fillRandPrivBytes(std::uint8_t* out, std::size_t n) noexcept {
  for (std::size_t done = 0; done < n; done += kPiece) {
    RAND_priv_bytes(out + done, static_cast<int>(n - done < kPiece ? n - done : kPiece));
  }
}

void fillAesCtr(std::uint8_t* out, std::size_t n) noexcept {
  std::uint8_t seed[48];
  fillGetrandom(seed, sizeof seed);
  std::memset(out, 0, n);
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  EVP_EncryptInit_ex2(ctx, ctrCipher(), seed, seed + 32, nullptr);
  for (std::size_t done = 0; done < n; done += kPiece) {
    int wrote = 0;
    EVP_EncryptUpdate(ctx, out + done, &wrote, out + done,
                      static_cast<int>(n - done < kPiece ? n - done : kPiece));
  }
  EVP_CIPHER_CTX_free(ctx);
}

void fill(Fill source, std::uint8_t* out, std::size_t n) noexcept {
  switch (source) {
    case Fill::kGetrandom:
      return fillGetrandom(out, n);
    case Fill::kDrbg:
      return fillRandPrivBytes(out, n);
    case Fill::kAesCtr:
      return fillAesCtr(out, n);
  }
}

std::string base64Encode(Lib lib, const std::uint8_t* in, std::size_t n) {
  const std::size_t length = (n + 2) / 3 * 4;
  std::string out(length, '\0');
  auto* o = reinterpret_cast<unsigned char*>(out.data());
  if (lib == Lib::kNettle) {
    base64_encode_raw(reinterpret_cast<char*>(o), n, in);
    return out;
  }
  // EVP_EncodeBlock ends its text with a NUL: inside the string it is overwritten by the next
  // piece, and after the last piece it lands on the string's own terminator.
  constexpr std::size_t kEncodePiece = kPiece / 4 * 3;
  for (std::size_t done = 0; done < n; done += kEncodePiece) {
    const std::size_t piece = n - done < kEncodePiece ? n - done : kEncodePiece;
    EVP_EncodeBlock(o + done / 3 * 4, in + done, static_cast<int>(piece));
  }
  return out;
}

std::size_t base64Decode(Lib lib, const char* in, std::size_t n, std::uint8_t* out) noexcept {
  if (lib == Lib::kNettle) {
    base64_decode_ctx ctx;
    base64_decode_init(&ctx);
    std::size_t written = BASE64_DECODE_LENGTH(n);
    base64_decode_update(&ctx, &written, out, n, in);
    base64_decode_final(&ctx);
    return written;
  }
  std::size_t total = 0;
  for (std::size_t done = 0; done < n; done += kPiece) {
    const std::size_t piece = n - done < kPiece ? n - done : kPiece;
    const int wrote = EVP_DecodeBlock(
        out + total, reinterpret_cast<const unsigned char*>(in + done), static_cast<int>(piece));
    total += wrote > 0 ? static_cast<std::size_t>(wrote) : 0;
  }
  std::size_t padding = 0;
  if (n > 0 && in[n - 1] == '=') padding = in[n - 2] == '=' ? 2 : 1;
  return total - padding;
}

void xorBytes(Lib lib, const std::uint8_t* a, const std::uint8_t* b, std::size_t n,
              std::uint8_t* out) noexcept {
  if (lib == Lib::kNettle) {
    memxor3(out, a, b, n);
    return;
  }
  // OpenSSL has no public XOR; the plain loop, which the compiler vectorises, stands for it.
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(a[i] ^ b[i]);
}

void sha256Chain(Lib lib, const std::uint8_t* in, std::size_t n, unsigned rounds,
                 std::uint8_t out[32]) noexcept {
  if (lib == Lib::kNettle) {
    sha256_ctx ctx;
    sha256_init(&ctx);
    sha256_update(&ctx, n, in);
    sha256_digest(&ctx, 32, out);  // also resets the context
    for (unsigned r = 1; r < rounds; ++r) {
      sha256_update(&ctx, 32, out);
      sha256_digest(&ctx, 32, out);
    }
    return;
  }
  SHA256_CTX ctx;
  SHA256_Init(&ctx);
  SHA256_Update(&ctx, in, n);
  SHA256_Final(out, &ctx);
  for (unsigned r = 1; r < rounds; ++r) {
    SHA256_Init(&ctx);
    SHA256_Update(&ctx, out, 32);
    SHA256_Final(out, &ctx);
  }
}

std::string hexEncode(Lib lib, const std::uint8_t* in, std::size_t n) {
  std::string out(2 * n, '\0');
  if (lib == Lib::kNettle) {
    base16_encode_update(out.data(), n, in);
    return out;
  }
  // OpenSSL's hex helpers write upper case with separators; a table loop stands for them.
  static constexpr char kDigits[] = "0123456789abcdef";
  for (std::size_t i = 0; i < n; ++i) {
    out[2 * i] = kDigits[in[i] >> 4];
    out[2 * i + 1] = kDigits[in[i] & 0x0F];
  }
  return out;
}

std::size_t aesCbcEncrypt(Lib lib, const std::uint8_t key[32], const std::uint8_t iv[16],
                          const std::uint8_t* in, std::size_t n, std::uint8_t* out) noexcept {
  if (lib == Lib::kOpenSsl) return evpCrypt(cbcCipher(), 1, key, iv, in, n, out);
  aes256_ctx ctx;
  aes256_set_encrypt_key(&ctx, key);
  std::uint8_t chain[16];
  std::memcpy(chain, iv, 16);
  const std::size_t whole = n / 16 * 16;
  cbc_encrypt(&ctx, nettleAesEncrypt, 16, chain, whole, out, in);
  std::uint8_t last[16];
  const std::size_t rest = n - whole;
  std::memcpy(last, in + whole, rest);
  std::memset(last + rest, static_cast<int>(16 - rest), 16 - rest);
  cbc_encrypt(&ctx, nettleAesEncrypt, 16, chain, 16, out + whole, last);
  return whole + 16;
}

std::size_t aesCbcDecrypt(Lib lib, const std::uint8_t key[32], const std::uint8_t iv[16],
                          const std::uint8_t* in, std::size_t n, std::uint8_t* out) noexcept {
  if (lib == Lib::kOpenSsl) return evpCrypt(cbcCipher(), 0, key, iv, in, n, out);
  aes256_ctx ctx;
  aes256_set_decrypt_key(&ctx, key);
  std::uint8_t chain[16];
  std::memcpy(chain, iv, 16);
  cbc_decrypt(&ctx, nettleAesDecrypt, 16, chain, n, out, in);
  const std::uint8_t pad = n > 0 ? out[n - 1] : 0;
  return pad >= 1 && pad <= 16 && pad <= n ? n - pad : 0;
}

}  // namespace quorvane::bench::floors
