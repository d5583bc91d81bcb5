// The raw primitives that a perfect implementation of each operation cannot avoid, each done the
// fastest way at hand: SHA-256 through OpenSSL's low-level functions, AES through the library's
// own call into the provider (no EVP context per call), XOR as a plain loop the compiler
// vectorises, and Base64 through OpenSSL's codec, the plain table codec written here or the
// library's own sixteen-lane codec, whichever is fastest, and hex through a table. Nothing here
// checks its input beyond what the primitive itself does: these are lower bounds, not
// implementations. Beside them, the bare floors of the long texts: memcpy in place of the codec,
// and pads from a per-call AES-256-CTR keystream.
#ifndef QUORVANE_BENCH_FLOORS_HPP
#define QUORVANE_BENCH_FLOORS_HPP

#include <openssl/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace quorvane::bench::floors {

// Which Base64 codec a floor uses: OpenSSL's EVP_EncodeBlock / EVP_DecodeBlock, the table codec
// below, or the library's own codec in its vector lanes (Base64Writer, Base64Reader), which is
// the fastest of the three on long texts. kMemcpy is no codec but memcpy in its place, for the
// bare floors: an encoding of n bytes copies as many bytes as Base64 has characters for them,
// 4 * ceil(n / 3), from its input, which must hold that many; a decoding of n characters copies
// all n to its output, which must have room for them, and stands for n / 4 * 3 bytes.
enum class Codec { kOpenSsl, kTable, kLanes, kMemcpy };

// Which source fills pads: one OS draw (getrandom) or an AES-256-CTR keystream under a fresh
// key from getrandom, used once (the two sources a call may use without process-wide state);
// from 256 bytes on, the keystream is the library's own draw, which needs no EVP context.
enum class Fill { kGetrandom, kAesCtr };

const char* name(Codec codec) noexcept;
const char* name(Fill fill) noexcept;

// The secure fills compared for the pad source, each filling n bytes.
void fillGetrandom(std::uint8_t* out, std::size_t n) noexcept;
void fillRandPrivBytes(std::uint8_t* out, std::size_t n) noexcept;
void fillAesCtr(std::uint8_t* out, std::size_t n) noexcept;  // keystream under a fresh key
void fill(Fill source, std::uint8_t* out, std::size_t n) noexcept;

// Keystream is the pad source of the bare floors: AES-256-CTR under a fresh 32-byte key from
// getrandom, for one call, through the cipher handle fetched once for the process and a context
// of its own. next() writes the following n bytes of it; the context, and the key schedule in
// it, are wiped when the Keystream goes.
class Keystream {
 public:
  Keystream() noexcept;
  ~Keystream();
  Keystream(const Keystream&) = delete;
  Keystream& operator=(const Keystream&) = delete;

  void next(std::uint8_t* out, std::size_t n) noexcept;

 private:
  EVP_CIPHER_CTX* ctx_;
};

// base64Encode writes the padded Base64 text of n bytes to `out` (room for 4 * ceil(n / 3)).
void base64Encode(Codec codec, const std::uint8_t* in, std::size_t n, char* out) noexcept;

// base64Text returns the same text as a new string (a result the caller gets back has to be
// allocated, so the floor allocates it too).
std::string base64Text(Codec codec, const std::uint8_t* in, std::size_t n);

// base64Decode writes the bytes of a Base64 text of n characters to `out` and returns their
// count. The table codec also folds every character's validity into one flag, as a strict
// decoder must, and stops at nothing.
std::size_t base64Decode(Codec codec, const char* in, std::size_t n, std::uint8_t* out) noexcept;

// isUtf8 tells whether n bytes are strict UTF-8, which every opening operation must check of the
// text it opens: through the library's own check (a scan of ASCII words, then ICU's checked
// decoder for the rest), the fastest at hand.
bool isUtf8(const std::uint8_t* in, std::size_t n) noexcept;

// wipe zeroes n bytes, a secret the floor held, as the library must before it releases one:
// through the library's own wipe, the fastest at hand.
void wipe(std::uint8_t* in, std::size_t n) noexcept;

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

// Envelopes of up to this many decoded bytes are decoded in one call, as the operations decode
// them.
inline constexpr std::size_t kShortOpenBytes = 4096;

// otpText returns the Base64 text of pad || (text XOR pad) for an n-byte text and its n-byte
// pad already drawn, masking through `chunk` (kChunkBytes) and encoding straight into the
// result.
std::string otpText(Codec codec, const std::uint8_t* text, const std::uint8_t* pad, std::size_t n,
                    std::uint8_t* chunk);

// Text is a result as the bare floors make it: allocated uninitialised and written once, the
// least that a call returning a text of that size must do.
struct Text {
  std::unique_ptr<char[]> chars;
  std::size_t size = 0;
};

// Bytes of the text that the bare floors take at a time, through buffers in the L1 cache.
inline constexpr std::size_t kPieceBytes = 3 * 1024;

// otpTextKeystream returns the Base64 text of pad || (text XOR pad) for an n-byte text, the pad
// drawn from a Keystream piece by piece, masked and encoded in the same pass: both halves of
// the result are written at once, so that the pad is never held whole. `chunk` is scratch of
// kChunkBytes.
Text otpTextKeystream(Codec codec, const std::uint8_t* text, std::size_t n, std::uint8_t* chunk);

// otpOpenCopy is the bare floor of opening an envelope text of `length` characters into `out`
// (n bytes, n = half the decoded size): memcpy in place of the decoder, each character read
// once, the two halves copied piece by piece into `chunk` (kChunkBytes) and XORed into the
// result, which is written once.
void otpOpenCopy(const char* envelope, std::size_t length, std::uint8_t* out, std::size_t n,
                 std::uint8_t* chunk) noexcept;

// otpOpen decodes an envelope text of `length` characters through `chunk` (kChunkBytes), whole
// when it is short and chunk by chunk otherwise, and writes its first half XOR its second half to
// `out` (n bytes, n = half the decoded size).
void otpOpen(Codec codec, const char* envelope, std::size_t length, std::uint8_t* out,
             std::size_t n, std::uint8_t* chunk) noexcept;

// PieceSink takes the opened text of an envelope piece by piece, in order.
using PieceSink = void (*)(void* context, const std::uint8_t* piece, std::size_t count);

// otpOpenPieces opens an envelope text of `length` characters (n bytes opened) piece by piece,
// as an operation that keeps only part of the opened text must: for each kDecodeChunkBytes of
// it, the characters of its pad bytes and of its masked bytes are decoded into `chunk`
// (kChunkBytes) and XORed there, and `take` gets the opened piece. Nothing the size of the text
// is written.
void otpOpenPieces(Codec codec, const char* envelope, std::size_t length, std::size_t n,
                   std::uint8_t* chunk, PieceSink take, void* context) noexcept;

// secondField returns the second ":"-separated field of a seed envelope's opened text, found
// and copied piece by piece through otpOpenPieces, each piece's UTF-8 checked: the plain
// seed's result. The pieces are wiped after.
std::string secondField(Codec codec, const char* envelope, std::size_t length, std::size_t n,
                        std::uint8_t* chunk);

// keyedSeedMatches opens a keyed seed envelope piece by piece through otpOpenPieces, decodes
// each piece of the AES envelope text it holds as it comes, decrypts it with AES-256-CBC under
// the 32 bytes of `key` (the IV first; through the library's own stream into the provider, as
// the operation decrypts) and tells whether the plaintext ends in `keyText`. The plaintext is
// never held whole.
bool keyedSeedMatches(Codec codec, const char* envelope, std::size_t length, std::size_t n,
                      const std::uint8_t key[32], const std::string& keyText,
                      std::uint8_t* chunk) noexcept;

}  // namespace quorvane::bench::floors

#endif  // QUORVANE_BENCH_FLOORS_HPP
