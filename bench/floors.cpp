// OpenSSL's low-level SHA-256 functions are deprecated; they are OpenSSL's fastest path for
// short inputs (and the library's own), so they set the floor.
#define OPENSSL_SUPPRESS_DEPRECATED

#include "floors.hpp"

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>
#include <sys/random.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <optional>
#include <string_view>

#include "platform/cipher.hpp"
#include "platform/memory/bytes.hpp"
#include "platform/memory/result_text.hpp"
#include "platform/memory/secret.hpp"
#include "platform/random.hpp"
#include "platform/text/base64.hpp"
#include "platform/text/utf8.hpp"

namespace quorvane::bench::floors {
namespace {

const EVP_CIPHER* ctrCipher() {
  static const EVP_CIPHER* const cipher = EVP_CIPHER_fetch(nullptr, "AES-256-CTR", nullptr);
  return cipher;
}

// OpenSSL's byte counts are int; large requests go in pieces.
constexpr std::size_t kPiece = std::size_t{1} << 30;

// The table codec: the plain way to write Base64 fast, with no care for constant time. Encoding
// looks up two characters per 12 bits, decoding one pre-shifted value per character.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

struct Tables {
  char pairs[2 * 4096];
  std::uint32_t decode[4][256];
};

constexpr Tables makeTables() {
  Tables t{};
  for (std::size_t v = 0; v < 4096; ++v) {
    t.pairs[2 * v] = kAlphabet[v >> 6];
    t.pairs[2 * v + 1] = kAlphabet[v & 0x3F];
  }
  for (auto& position : t.decode) {
    for (auto& entry : position) entry = 0x80000000U;
  }
  for (std::uint32_t i = 0; i < 64; ++i) {
    const auto c = static_cast<unsigned char>(kAlphabet[i]);
    t.decode[0][c] = i << 18;
    t.decode[1][c] = i << 12;
    t.decode[2][c] = i << 6;
    t.decode[3][c] = i;
  }
  return t;
}
constexpr Tables kTables = makeTables();

// load48 reads six bytes as a big-endian number (eight are read, the last two unused).
std::uint64_t load48(const std::uint8_t* in) noexcept {
  std::uint64_t word;
  std::memcpy(&word, in, sizeof word);
  return __builtin_bswap64(word) >> 16;
}

void tableEncode(const std::uint8_t* in, std::size_t n, char* out) noexcept {
  std::size_t i = 0;
  // Four groups per two eight-byte loads, then two per load, while two bytes beyond them can
  // be read.
  for (; i + 14 <= n; i += 12, out += 16) {
    const std::uint64_t v = load48(in + i);
    const std::uint64_t w = load48(in + i + 6);
    char chars[16];
    std::memcpy(chars, kTables.pairs + 2 * ((v >> 36) & 0xFFF), 2);
    std::memcpy(chars + 2, kTables.pairs + 2 * ((v >> 24) & 0xFFF), 2);
    std::memcpy(chars + 4, kTables.pairs + 2 * ((v >> 12) & 0xFFF), 2);
    std::memcpy(chars + 6, kTables.pairs + 2 * (v & 0xFFF), 2);
    std::memcpy(chars + 8, kTables.pairs + 2 * ((w >> 36) & 0xFFF), 2);
    std::memcpy(chars + 10, kTables.pairs + 2 * ((w >> 24) & 0xFFF), 2);
    std::memcpy(chars + 12, kTables.pairs + 2 * ((w >> 12) & 0xFFF), 2);
    std::memcpy(chars + 14, kTables.pairs + 2 * (w & 0xFFF), 2);
    std::memcpy(out, chars, sizeof chars);
  }
  for (; i + 8 <= n; i += 6, out += 8) {
    const std::uint64_t v = load48(in + i);
    char chars[8];
    std::memcpy(chars, kTables.pairs + 2 * ((v >> 36) & 0xFFF), 2);
    std::memcpy(chars + 2, kTables.pairs + 2 * ((v >> 24) & 0xFFF), 2);
    std::memcpy(chars + 4, kTables.pairs + 2 * ((v >> 12) & 0xFFF), 2);
    std::memcpy(chars + 6, kTables.pairs + 2 * (v & 0xFFF), 2);
    std::memcpy(out, chars, sizeof chars);
  }
  for (; i + 3 <= n; i += 3, out += 4) {
    const std::uint32_t v =
        (std::uint32_t{in[i]} << 16) | (std::uint32_t{in[i + 1]} << 8) | in[i + 2];
    std::memcpy(out, kTables.pairs + 2 * (v >> 12), 2);
    std::memcpy(out + 2, kTables.pairs + 2 * (v & 0xFFF), 2);
  }
  if (const std::size_t rest = n - i; rest > 0) {
    const std::uint32_t v =
        (std::uint32_t{in[i]} << 16) | (rest == 2 ? std::uint32_t{in[i + 1]} << 8 : 0);
    out[0] = kAlphabet[v >> 18];
    out[1] = kAlphabet[(v >> 12) & 0x3F];
    out[2] = rest == 2 ? kAlphabet[(v >> 6) & 0x3F] : '=';
    out[3] = '=';
  }
}

std::uint32_t groupValue(const unsigned char* in) noexcept {
  return kTables.decode[0][in[0]] | kTables.decode[1][in[1]] | kTables.decode[2][in[2]] |
         kTables.decode[3][in[3]];
}

std::size_t tableDecode(const char* text, std::size_t n, std::uint8_t* out) noexcept {
  const auto* in = reinterpret_cast<const unsigned char*>(text);
  std::size_t padding = 0;
  if (n >= 4 && in[n - 1] == '=') padding = in[n - 2] == '=' ? 2 : 1;
  const std::size_t groups = n / 4 - (padding > 0 ? 1 : 0);
  std::uint32_t bad = 0;
  std::uint8_t* o = out;
  std::size_t g = 0;
  // Two groups per eight-byte store while the output has room for two bytes beyond them.
  for (; g + 3 <= groups; g += 2, in += 8, o += 6) {
    const std::uint32_t a = groupValue(in);
    const std::uint32_t b = groupValue(in + 4);
    bad |= a | b;
    const std::uint64_t word =
        __builtin_bswap64(((std::uint64_t{a & 0xFFFFFFU} << 24 | (b & 0xFFFFFFU)) << 16));
    std::memcpy(o, &word, sizeof word);
  }
  for (; g < groups; ++g, in += 4, o += 3) {
    const std::uint32_t v = groupValue(in);
    bad |= v;
    o[0] = static_cast<std::uint8_t>(v >> 16);
    o[1] = static_cast<std::uint8_t>(v >> 8);
    o[2] = static_cast<std::uint8_t>(v);
  }
  if (padding > 0) {
    const std::uint32_t v = kTables.decode[0][in[0]] | kTables.decode[1][in[1]] |
                            (padding == 1 ? kTables.decode[2][in[2]] : 0);
    bad |= v;
    o[0] = static_cast<std::uint8_t>(v >> 16);
    if (padding == 1) o[1] = static_cast<std::uint8_t>(v >> 8);
    o += 3 - padding;
  }
  return (bad & 0x80000000U) != 0 ? 0 : static_cast<std::size_t>(o - out);
}

}  // namespace

const char* name(Codec codec) noexcept {
  switch (codec) {
    case Codec::kOpenSsl:
      return "openssl";
    case Codec::kTable:
      return "table";
    case Codec::kLanes:
      return "lanes";
    case Codec::kMemcpy:
      return "memcpy";
  }
  return "?";
}

const char* name(Fill fill) noexcept {
  return fill == Fill::kGetrandom ? "getrandom" : "aesctr";
}

void fillGetrandom(std::uint8_t* out, std::size_t n) noexcept {
  while (n > 0) {
    const ssize_t got = getrandom(out, n, 0);
    if (got <= 0) continue;
    out += got;
    n -= static_cast<std::size_t>(got);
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
  OPENSSL_cleanse(seed, sizeof seed);
}

void fill(Fill source, std::uint8_t* out, std::size_t n) noexcept {
  if (source == Fill::kGetrandom) return fillGetrandom(out, n);
  // From the length on which the library draws a keystream, its own draw: the same keystream
  // through the provider's functions, without fillAesCtr's EVP context.
  constexpr std::size_t kKeystreamFrom = 256;
  if (n >= kKeystreamFrom && platform::securePadBytes(n, out) == platform::kPadSuccess) return;
  fillAesCtr(out, n);
}

namespace {

// The keystream is the encryption of zeros read from here, in the L1 cache.
constexpr std::size_t kZeroBytes = 4096;
constexpr std::uint8_t kZeros[kZeroBytes] = {};

}  // namespace

Keystream::Keystream() noexcept : ctx_(EVP_CIPHER_CTX_new()) {
  // A key used for one call only needs no IV of its own: the counter starts at zero.
  std::uint8_t key[32];
  const std::uint8_t iv[16] = {};
  fillGetrandom(key, sizeof key);
  EVP_EncryptInit_ex2(ctx_, ctrCipher(), key, iv, nullptr);
  OPENSSL_cleanse(key, sizeof key);
}

Keystream::~Keystream() {
  EVP_CIPHER_CTX_free(ctx_);
}

void Keystream::next(std::uint8_t* out, std::size_t n) noexcept {
  while (n > 0) {
    const std::size_t piece = n < kZeroBytes ? n : kZeroBytes;
    int wrote = 0;
    EVP_EncryptUpdate(ctx_, out, &wrote, kZeros, static_cast<int>(piece));
    out += piece;
    n -= piece;
  }
}

void base64Encode(Codec codec, const std::uint8_t* in, std::size_t n, char* out) noexcept {
  if (codec == Codec::kTable) return tableEncode(in, n, out);
  if (codec == Codec::kMemcpy) {
    std::memcpy(out, in, (n + 2) / 3 * 4);
    return;
  }
  if (codec == Codec::kLanes) {
    platform::Base64Writer writer(out);
    writer.write(platform::ByteView(in, n));
    return writer.finish();
  }
  // EVP_EncodeBlock ends its text with a NUL, which the next piece overwrites; the last one is
  // written into a small buffer so that nothing lands beyond the text.
  auto* o = reinterpret_cast<unsigned char*>(out);
  constexpr std::size_t kEncodePiece = kPiece / 4 * 3;
  std::size_t done = 0;
  for (; n - done > kEncodePiece; done += kEncodePiece) {
    EVP_EncodeBlock(o + done / 3 * 4, in + done, static_cast<int>(kEncodePiece));
  }
  const std::size_t rest = n - done;
  const std::size_t head = rest > 3 ? (rest - 1) / 3 * 3 : 0;
  if (head > 0) EVP_EncodeBlock(o + done / 3 * 4, in + done, static_cast<int>(head));
  unsigned char last[5];
  if (rest > head) {
    EVP_EncodeBlock(last, in + done + head, static_cast<int>(rest - head));
    std::memcpy(o + (done + head) / 3 * 4, last, 4);
  }
}

std::string base64Text(Codec codec, const std::uint8_t* in, std::size_t n) {
  std::string out((n + 2) / 3 * 4, '\0');
  base64Encode(codec, in, n, out.data());
  return out;
}

std::size_t base64Decode(Codec codec, const char* in, std::size_t n, std::uint8_t* out) noexcept {
  if (codec == Codec::kTable) return tableDecode(in, n, out);
  if (codec == Codec::kMemcpy) {
    std::memcpy(out, in, n);
    return n / 4 * 3;
  }
  if (codec == Codec::kLanes) {
    const auto reader = platform::Base64Reader::measure(std::string_view(in, n));
    return reader && reader->read(0, reader->size(), out) ? reader->size() : 0;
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

bool isUtf8(const std::uint8_t* in, std::size_t n) noexcept {
  return platform::isValidUtf8(platform::ByteView(in, n));
}

void wipe(std::uint8_t* in, std::size_t n) noexcept {
  platform::wipeBytes(in, n);
}

void xorBytes(const std::uint8_t* a, const std::uint8_t* b, std::size_t n,
              std::uint8_t* out) noexcept {
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(a[i] ^ b[i]);
}

void sha256Chain(const std::uint8_t* in, std::size_t n, unsigned rounds,
                 std::uint8_t out[32]) noexcept {
  SHA256_CTX ctx;
  SHA256_Init(&ctx);
  SHA256_Update(&ctx, in, n);
  SHA256_Final(out, &ctx);
  for (unsigned r = 1; r < rounds; ++r) {
    SHA256_Init(&ctx);
    SHA256_Update(&ctx, out, 32);
    SHA256_Final(out, &ctx);
  }
  OPENSSL_cleanse(&ctx, sizeof ctx);
}

std::string hexText(const std::uint8_t* in, std::size_t n) {
  // OpenSSL's hex helpers write upper case with separators; a table loop stands for them.
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out(2 * n, '\0');
  for (std::size_t i = 0; i < n; ++i) {
    out[2 * i] = kDigits[in[i] >> 4];
    out[2 * i + 1] = kDigits[in[i] & 0x0F];
  }
  return out;
}

// The AES of the floors is the library's own call into the crypto library's provider, which
// needs no EVP context per call (an allocation and two updates of the cipher's shared reference
// count, a fifth of a short keyed call): the fastest way at hand to run AES-256-CBC.
namespace {

std::size_t cbc(platform::AesOperation operation, const std::uint8_t key[32],
                const std::uint8_t iv[16], const std::uint8_t* in, std::size_t n,
                std::uint8_t* out) noexcept {
  std::size_t written = 0;
  const std::int32_t status =
      platform::aesCbcCrypt(operation, platform::ByteView(key, platform::kAesKeyBytes),
                            platform::ByteView(iv, platform::kIvBytes), platform::ByteView(in, n),
                            out, n + platform::kAesBlockBytes, &written);
  return status == platform::kAesSuccess ? written : 0;
}

}  // namespace

std::size_t aesCbcEncrypt(const std::uint8_t key[32], const std::uint8_t iv[16],
                          const std::uint8_t* in, std::size_t n, std::uint8_t* out) noexcept {
  return cbc(platform::AesOperation::kEncrypt, key, iv, in, n, out);
}

std::size_t aesCbcDecrypt(const std::uint8_t key[32], const std::uint8_t iv[16],
                          const std::uint8_t* in, std::size_t n, std::uint8_t* out) noexcept {
  return cbc(platform::AesOperation::kDecrypt, key, iv, in, n, out);
}

namespace {

// Base64 of a byte string handed over in pieces: whole groups go straight to the codec, the at
// most two bytes left over wait for the next piece.
class Stream {
 public:
  Stream(Codec codec, char* out) noexcept : codec_(codec), out_(out) {}

  void write(const std::uint8_t* in, std::size_t n) noexcept {
    if (carried_ > 0) {
      while (carried_ < 3 && n > 0) {
        carry_[carried_++] = *in++;
        --n;
      }
      if (carried_ < 3) return;
      base64Encode(codec_, carry_, 3, out_);
      out_ += 4;
      carried_ = 0;
    }
    const std::size_t whole = n / 3 * 3;
    base64Encode(codec_, in, whole, out_);
    out_ += whole / 3 * 4;
    carried_ = n - whole;
    std::memcpy(carry_, in + whole, carried_);
  }

  void finish() noexcept {
    if (carried_ > 0) base64Encode(codec_, carry_, carried_, out_);
  }

 private:
  Codec codec_;
  char* out_;
  std::uint8_t carry_[4] = {0, 0, 0, 0};  // one beyond the group, which kMemcpy reads
  std::size_t carried_ = 0;
};

}  // namespace

std::string otpText(Codec codec, const std::uint8_t* text, const std::uint8_t* pad, std::size_t n,
                    std::uint8_t* chunk) {
  // The result is allocated as the operations' is: a std::string left unwritten until the codec
  // writes it.
  std::string out;
  platform::resizeUninitialized(out, (2 * n + 2) / 3 * 4);
  Stream stream(codec, out.data());
  stream.write(pad, n);
  for (std::size_t done = 0; done < n; done += kChunkBytes) {
    const std::size_t piece = n - done < kChunkBytes ? n - done : kChunkBytes;
    xorBytes(text + done, pad + done, piece, chunk);
    stream.write(chunk, piece);
  }
  stream.finish();
  return out;
}

Text otpTextKeystream(Codec codec, const std::uint8_t* text, std::size_t n, std::uint8_t* chunk) {
  const std::size_t size = (2 * n + 2) / 3 * 4;
  Text out{std::unique_ptr<char[]>(new char[size]), size};
  // The pad's whole groups go through one writer; the second starts at the group that straddles
  // the halves, with the pad's last bytes, which are therefore drawn first.
  const std::size_t whole = n / 3 * 3;
  const std::size_t rest = n - whole;
  Keystream keystream;
  std::uint8_t tail[4] = {0, 0, 0, 0};
  keystream.next(tail, rest);
  Stream padStream(codec, out.chars.get());
  Stream maskedStream(codec, out.chars.get() + whole / 3 * 4);
  maskedStream.write(tail, rest);
  // Each buffer has room for the characters of its piece, which kMemcpy reads.
  std::uint8_t* const pad = chunk;
  std::uint8_t* const masked = chunk + kPieceBytes / 3 * 4 + 4;
  for (std::size_t done = 0; done < whole; done += kPieceBytes) {
    const std::size_t piece = whole - done < kPieceBytes ? whole - done : kPieceBytes;
    keystream.next(pad, piece);
    padStream.write(pad, piece);
    xorBytes(text + done, pad, piece, masked);
    maskedStream.write(masked, piece);
  }
  xorBytes(text + whole, tail, rest, masked);
  maskedStream.write(masked, rest);
  maskedStream.finish();
  OPENSSL_cleanse(tail, sizeof tail);
  return out;
}

void otpOpenCopy(const char* envelope, std::size_t length, std::uint8_t* out, std::size_t n,
                 std::uint8_t* chunk) noexcept {
  // The pad's characters are the first half of the text, the masked bytes' the second; each
  // piece of n's bytes takes four characters for three from both.
  const std::size_t half = length / 2;
  constexpr std::size_t kPieceChars = kPieceBytes / 3 * 4;
  std::uint8_t* const pad = chunk;
  std::uint8_t* const masked = chunk + kPieceChars;
  for (std::size_t done = 0, at = 0; done < n; done += kPieceBytes, at += kPieceChars) {
    const std::size_t bytes = n - done < kPieceBytes ? n - done : kPieceBytes;
    const std::size_t chars = half - at < kPieceChars ? half - at : kPieceChars;
    std::memcpy(pad, envelope + at, chars);
    std::memcpy(masked, envelope + half + at, chars);
    xorBytes(pad, masked, bytes, out + done);
  }
}

void otpOpen(Codec codec, const char* envelope, std::size_t length, std::uint8_t* out,
             std::size_t n, std::uint8_t* chunk) noexcept {
  // A short envelope decodes in one call into the chunk, as the operation decodes it on the
  // stack, and its halves are XORed into the result.
  if (2 * n <= kShortOpenBytes) {
    base64Decode(codec, envelope, length, chunk);
    xorBytes(chunk, chunk + n, n, out);
    return;
  }
  // Otherwise the whole groups of the pad half decode straight into the result; the rest, from
  // the group that straddles the halves on, goes through the chunk in pieces that stay in the L1
  // cache.
  const std::size_t padGroups = n / 3;
  base64Decode(codec, envelope, 4 * padGroups, out);
  constexpr std::size_t kChars = kDecodeChunkBytes / 3 * 4;
  std::size_t at = 3 * padGroups;  // decoded bytes so far
  for (std::size_t done = 4 * padGroups; done < length; done += kChars) {
    const std::size_t chars = length - done < kChars ? length - done : kChars;
    const std::size_t got = base64Decode(codec, envelope + done, chars, chunk);
    std::size_t i = 0;
    for (; i < got && at + i < n; ++i) out[at + i] = chunk[i];
    const std::size_t from = at + i - n;
    const std::size_t count = got - i < n - from ? got - i : n - from;
    xorBytes(out + from, chunk + i, count, out + from);
    at += got;
  }
}

namespace {

// decodeRange decodes the characters of bytes offset to offset + count - 1 of a Base64 text of
// `length` characters into `out`, from the group that holds the first of them to the group that
// holds the last (or to the text's end, when `toEnd`), and returns where the first stands there.
std::size_t decodeRange(Codec codec, const char* text, std::size_t length, std::size_t offset,
                        std::size_t count, bool toEnd, std::uint8_t* out) noexcept {
  const std::size_t first = offset / 3 * 4;
  const std::size_t end = toEnd ? length : std::min(length, (offset + count + 2) / 3 * 4);
  base64Decode(codec, text + first, end - first, out);
  return offset % 3;
}

}  // namespace

void otpOpenPieces(Codec codec, const char* envelope, std::size_t length, std::size_t n,
                   std::uint8_t* chunk, PieceSink take, void* context) noexcept {
  // The library's codec reads any range itself; the others decode the groups around it.
  std::optional<platform::Base64Reader> reader;
  if (codec == Codec::kLanes) reader = platform::Base64Reader::measure({envelope, length});
  constexpr std::size_t kBytes = kDecodeChunkBytes;
  std::uint8_t* const pad = chunk;
  std::uint8_t* const masked = chunk + 2 * kBytes;
  for (std::size_t at = 0; at < n; at += kBytes) {
    const std::size_t count = n - at < kBytes ? n - at : kBytes;
    std::size_t p = 0;
    std::size_t m = 0;
    if (reader) {
      (void)reader->read(at, count, pad);
      (void)reader->read(n + at, count, masked);
    } else {
      p = decodeRange(codec, envelope, length, at, count, false, pad);
      m = decodeRange(codec, envelope, length, n + at, count, at + count == n, masked);
    }
    xorBytes(pad + p, masked + m, count, pad + p);
    take(context, pad + p, count);
  }
  // The characters of the ignored odd byte are read too, as the operations read them.
  if (reader && reader->size() > 2 * n) {
    std::uint8_t last;
    (void)reader->read(2 * n, 1, &last);
  }
}

namespace {

struct FieldFinder {
  bool in = false;
  bool done = false;
  bool text = true;
  std::size_t size = 0;
  char field[64];
  platform::Utf8Stream utf8;
};

void findField(void* context, const std::uint8_t* piece, std::size_t count) {
  auto& f = *static_cast<FieldFinder*>(context);
  // Each piece's UTF-8 checked as the operation checks it (its verdict is not used).
  f.text = f.utf8.feed(platform::ByteView(piece, count)) && f.text;
  const std::uint8_t* const end = piece + count;
  if (!f.in) {
    const void* const colon = std::memchr(piece, ':', count);
    if (colon == nullptr) return;
    f.in = true;
    piece = static_cast<const std::uint8_t*>(colon) + 1;
  }
  if (f.done) return;
  const void* const colon = std::memchr(piece, ':', static_cast<std::size_t>(end - piece));
  const auto* const stop = colon != nullptr ? static_cast<const std::uint8_t*>(colon) : end;
  const std::size_t room = sizeof f.field - f.size;
  const auto take = std::min(room, static_cast<std::size_t>(stop - piece));
  std::memcpy(f.field + f.size, piece, take);
  f.size += take;
  f.done = colon != nullptr;
}

struct KeyedOpen {
  Codec codec;
  const std::uint8_t* key;
  platform::AesCbcStream cipher;
  bool started = false;
  bool failed = false;
  std::uint8_t bytes[kDecodeChunkBytes];  // one piece's decoded bytes, decrypted in place
  std::uint8_t tail[64];                  // the plaintext's last bytes
  std::size_t tailSize = 0;
};

// Each piece of the AES envelope text is a whole number of groups of four characters
// (kDecodeChunkBytes is a multiple of 4), so it decodes by itself.
void openKeyed(void* context, const std::uint8_t* piece, std::size_t count) {
  auto& k = *static_cast<KeyedOpen*>(context);
  if (k.failed) return;
  std::size_t size = base64Decode(k.codec, reinterpret_cast<const char*>(piece), count, k.bytes);
  std::uint8_t* data = k.bytes;
  if (!k.started) {
    if (size < platform::kIvBytes ||
        k.cipher.start(platform::AesOperation::kDecrypt,
                       platform::ByteView(k.key, platform::kAesKeyBytes),
                       platform::ByteView(data, platform::kIvBytes)) != platform::kAesSuccess) {
      k.failed = true;
      return;
    }
    k.started = true;
    data += platform::kIvBytes;
    size -= platform::kIvBytes;
  }
  std::size_t written = 0;
  if (k.cipher.crypt(platform::ByteView(data, size), data, &written) != platform::kAesSuccess) {
    k.failed = true;
    return;
  }
  const std::size_t keep = std::min(written, sizeof k.tail);
  const std::size_t held = std::min(k.tailSize, sizeof k.tail - keep);
  std::memmove(k.tail, k.tail + k.tailSize - held, held);
  std::memcpy(k.tail + held, data + written - keep, keep);
  k.tailSize = held + keep;
}

}  // namespace

std::string secondField(Codec codec, const char* envelope, std::size_t length, std::size_t n,
                        std::uint8_t* chunk) {
  FieldFinder finder;
  otpOpenPieces(codec, envelope, length, n, chunk, findField, &finder);
  // The pieces held the password.
  wipe(chunk, 3 * kDecodeChunkBytes);
  return std::string(finder.field, finder.text ? finder.size : 0);
}

bool keyedSeedMatches(Codec codec, const char* envelope, std::size_t length, std::size_t n,
                      const std::uint8_t key[32], const std::string& keyText,
                      std::uint8_t* chunk) noexcept {
  KeyedOpen k{codec, key, {}, false, false, {}, {}, 0};
  otpOpenPieces(codec, envelope, length, n, chunk, openKeyed, &k);
  const std::size_t padding = k.tailSize >= platform::kAesBlockBytes
                                  ? platform::unpad(k.tail + k.tailSize - platform::kAesBlockBytes)
                                  : 0;
  const bool same = !k.failed && padding > 0 && k.tailSize >= padding + keyText.size() &&
                    CRYPTO_memcmp(k.tail + k.tailSize - padding - keyText.size(), keyText.data(),
                                  keyText.size()) == 0;
  OPENSSL_cleanse(k.bytes, sizeof k.bytes);
  OPENSSL_cleanse(k.tail, sizeof k.tail);
  return same;
}

}  // namespace quorvane::bench::floors
