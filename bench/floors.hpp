// The raw primitives that a perfect implementation of each operation cannot avoid, each done the
// fastest way at hand: SHA-256 through OpenSSL's low-level functions, AES through EVP, XOR as a
// plain loop the compiler vectorises, and Base64 through OpenSSL's codec, the plain table codec
// written here or the library's own sixteen-lane codec, whichever is fastest, and hex through a
// table. Nothing here checks its input beyond what the primitive itself does: these are lower
// bounds, not implementations.
#ifndef QUORVANE_BENCH_FLOORS_HPP
#define QUORVANE_BENCH_FLOORS_HPP

#include <cstddef>
#include <cstdint>
#include <string>

namespace quorvane::bench::floors {

// Which Base64 codec a floor uses: OpenSSL's EVP_EncodeBlock / EVP_DecodeBlock, the table codec
// below, or the library's own codec in its vector lanes (Base64Writer, Base64Reader), which is
// the fastest of the three on long texts.
enum class Codec { kOpenSsl, kTable, kLanes };

// Which source fills pads: one OS draw (getrandom) or an AES-256-CTR keystream under a fresh
// key from getrandom, used once (the two sources a call may use without process-wide state).
enum class Fill { kGetrandom, kAesCtr };

const char* name(Codec codec) noexcept;
const char* name(Fill fill) noexcept;

// The secure fills compared for the pad source, each filling n bytes.
void fillGetrandom(std::uint8_t* out, std::size_t n) noexcept;
void fillRandPrivBytes(std::uint8_t* out, std::size_t n) noexcept;
void fillAesCtr(std::uint8_t* out, std::size_t n) noexcept;  // keystream under a fresh key
void fill(Fill source, std::uint8_t* out, std::size_t n) noexcept;

// base64Encode writes the padded Base64 text of n bytes to `out` (room for 4 * ceil(n / 3)).
void base64Encode(Codec codec, const std::uint8_t* in, std::size_t n, char* out) noexcept;

// base64Text returns the same text as a new string (a result the caller gets back has to be
// allocated, so the floor allocates it too).
std::string base64Text(Codec codec, const std::uint8_t* in, std::size_t n);

// base64Decode writes the bytes of a Base64 text of n characters to `out` and returns their
// count. The table codec also folds every character's validity into one flag, as a strict
// decoder must, and stops at nothing.
std::size_t base64Decode(Codec codec, const char* in, std::size_t n, std::uint8_t* out) noexcept;

void xorBytes(const std::uint8_t* a, const std::uint8_t* b, std::size_t n,
              std::uint8_t* out) noexcept;

// sha256Chain hashes n bytes, then the raw digest, `rounds` times in all.
void sha256Chain(const std::uint8_t* in, std::size_t n, unsigned rounds,
                 std::uint8_t out[32]) noexcept;

// hexText returns the lowercase hex text of n bytes through a table.
std::string hexText(const std::uint8_t* in, std::size_t n);

// aesCbcEncrypt pads (PKCS#7) and encrypts n bytes into `out` (room for n + 16) and returns the
// ciphertext length; aesCbcDecrypt decrypts and strips the padding.
std::size_t aesCbcEncrypt(const std::uint8_t key[32], const std::uint8_t iv[16],
                          const std::uint8_t* in, std::size_t n, std::uint8_t* out) noexcept;
std::size_t aesCbcDecrypt(const std::uint8_t key[32], const std::uint8_t iv[16],
                          const std::uint8_t* in, std::size_t n, std::uint8_t* out) noexcept;

// Chunk of the streamed floors: large enough that the per-chunk cost vanishes, small enough to
// stay in the cache.
inline constexpr std::size_t kChunkBytes = 48 * 1024;

// Chunk of the streamed decoding floors, which is fastest inside the L1 cache.
inline constexpr std::size_t kDecodeChunkBytes = 3 * 1024;

// otpText returns the Base64 text of pad || (text XOR pad) for an n-byte text and its n-byte
// pad already drawn, masking through `chunk` (kChunkBytes) and encoding straight into the
// result.
std::string otpText(Codec codec, const std::uint8_t* text, const std::uint8_t* pad, std::size_t n,
                    std::uint8_t* chunk);

// otpOpen decodes an envelope text of `length` characters chunk by chunk through `chunk`
// (kDecodeChunkBytes or more) and writes its first half XOR its second half to `out` (n bytes, n =
// half the decoded size).
void otpOpen(Codec codec, const char* envelope, std::size_t length, std::uint8_t* out,
             std::size_t n, std::uint8_t* chunk) noexcept;

}  // namespace quorvane::bench::floors

#endif  // QUORVANE_BENCH_FLOORS_HPP
