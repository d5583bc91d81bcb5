// The raw primitives that a perfect implementation of each operation cannot avoid, called
// directly through the fastest paths that OpenSSL libcrypto and nettle offer. Nothing here
// checks its input beyond what the primitive itself does: these are lower bounds, not
// implementations.
#ifndef QUORVANE_BENCH_FLOORS_HPP
#define QUORVANE_BENCH_FLOORS_HPP

#include <cstddef>
#include <cstdint>
#include <string>

namespace quorvane::bench::floors {

// Which library supplies Base64, SHA-256, AES-256-CBC, XOR and hex.
enum class Lib { kOpenSsl, kNettle };

// Which source fills pads: one OS draw (getrandom), OpenSSL's private DRBG, or an AES-256-CTR
// keystream under a fresh key from getrandom; the fastest counts.
enum class Fill { kGetrandom, kDrbg, kAesCtr };

const char* name(Lib lib) noexcept;
const char* name(Fill fill) noexcept;

// The secure fills compared for the pad source, each filling n bytes.
void fillGetrandom(std::uint8_t* out, std::size_t n) noexcept;
void fillRandBytes(std::uint8_t* out, std::size_t n) noexcept;
void fillRandPrivBytes(std::uint8_t* out, std::size_t n) noexcept;
void fillAesCtr(std::uint8_t* out, std::size_t n) noexcept;  // keystream under a fresh key
void fill(Fill source, std::uint8_t* out, std::size_t n) noexcept;

// base64Encode returns the padded Base64 text of n bytes as a new string (the result a caller
// gets back has to be allocated, so the floor allocates it too).
std::string base64Encode(Lib lib, const std::uint8_t* in, std::size_t n);

// base64Decode writes the bytes of a Base64 text to `out` and returns their count.
std::size_t base64Decode(Lib lib, const char* in, std::size_t n, std::uint8_t* out) noexcept;

void xorBytes(Lib lib, const std::uint8_t* a, const std::uint8_t* b, std::size_t n,
              std::uint8_t* out) noexcept;

// sha256Chain hashes n bytes, then the raw digest, `rounds` times in all.
void sha256Chain(Lib lib, const std::uint8_t* in, std::size_t n, unsigned rounds,
                 std::uint8_t out[32]) noexcept;

std::string hexEncode(Lib lib, const std::uint8_t* in, std::size_t n);

// aesCbcEncrypt pads (PKCS#7) and encrypts n bytes into `out` (room for n + 16) and returns the
// ciphertext length; aesCbcDecrypt decrypts and strips the padding.
std::size_t aesCbcEncrypt(Lib lib, const std::uint8_t key[32], const std::uint8_t iv[16],
                          const std::uint8_t* in, std::size_t n, std::uint8_t* out) noexcept;
std::size_t aesCbcDecrypt(Lib lib, const std::uint8_t key[32], const std::uint8_t iv[16],
                          const std::uint8_t* in, std::size_t n, std::uint8_t* out) noexcept;

}  // namespace quorvane::bench::floors

#endif  // QUORVANE_BENCH_FLOORS_HPP
