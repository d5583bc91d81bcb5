// Every operation, called through the public interface only (quorvane.hpp and quorvane.h), and
// beside it a few references that share no code with the library: memcpy, OpenSSL's EVP for
// SHA-256, AES-256-CBC and the AES-256-CTR keystream, getrandom, libsodium's constant-time Base64
// and the plain table Base64 below. Each reference writes into a result it allocates per call,
// as every operation must. bench/run_table.py turns the run into the tables of bench/README.md
// and docs/performance.md; bench/compare.py sets a run against the stored baseline.
//
// Names: "op:<operation>/<bytes>", labelled with the references measured at the byte counts that
// operation codes, hashes, ciphers or draws ("ref:<reference>/<bytes>", space-separated);
// "ref:<reference>/<bytes>"; "c:<call>/<bytes>", a C call and the C++ call it wraps, timed
// alternately call by call (counters c_ns and cpp_ns); "threads:<operation>/<bytes>". <bytes> is
// the size of the argument that varies: the text for the envelopes, the password for the seeds.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <sodium.h>
#include <sys/random.h>

#include <quorvane/quorvane.h>

#include <quorvane/quorvane.hpp>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

constexpr std::size_t kMiB = std::size_t{1} << 20;
constexpr std::size_t kSizes[] = {16, 32, 1024, 4096, 65536, kMiB, 16 * kMiB, 64 * kMiB};

const std::string kEmail = "Alice.Smith@Mail.com";  // 20 characters
const std::string kPassword = "Tr0ub4dor&3x";       // 12 characters
const std::string kUserId = "user-00012345678";     // 16 characters

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "quorvane_bench: %s\n", what);
  std::exit(1);
}

template <class T>
T valueOf(std::optional<T> value, const char* what) {
  if (!value) fail(what);
  return std::move(*value);
}

// text returns n bytes of letters and digits: valid UTF-8 holding no ":" or "_".
std::string text(std::size_t n) {
  static constexpr char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string t(n, '\0');
  std::uint32_t x = 2463534242U;
  for (auto& c : t) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = kChars[x % 62];
  }
  return t;
}

// A result of n bytes, allocated per call and left unwritten, as an operation's result is before
// it is written.
std::unique_ptr<unsigned char[]> result(std::size_t n) {
  return std::unique_ptr<unsigned char[]>(new unsigned char[n == 0 ? 1 : n]);
}

void fillRandom(unsigned char* out, std::size_t n) {
  while (n > 0) {
    const ssize_t got = getrandom(out, n, 0);
    if (got < 0) fail("getrandom failed");
    out += got;
    n -= static_cast<std::size_t>(got);
  }
}

// --- The table Base64: the plain codec a caller might write (RFC 4648 alphabet, "=" padding).

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::size_t tableEncode(const unsigned char* in, std::size_t n, char* out) {
  char* o = out;
  std::size_t i = 0;
  for (; i + 3 <= n; i += 3) {
    const std::uint32_t v =
        (std::uint32_t{in[i]} << 16) | (std::uint32_t{in[i + 1]} << 8) | in[i + 2];
    *o++ = kAlphabet[v >> 18];
    *o++ = kAlphabet[(v >> 12) & 63];
    *o++ = kAlphabet[(v >> 6) & 63];
    *o++ = kAlphabet[v & 63];
  }
  if (i < n) {
    const std::uint32_t v = (std::uint32_t{in[i]} << 16) | (i + 1 < n ? in[i + 1] << 8 : 0);
    *o++ = kAlphabet[v >> 18];
    *o++ = kAlphabet[(v >> 12) & 63];
    *o++ = i + 1 < n ? kAlphabet[(v >> 6) & 63] : '=';
    *o++ = '=';
  }
  return static_cast<std::size_t>(o - out);
}

// tableDecode returns the bytes written, or SIZE_MAX for a character outside the alphabet.
std::size_t tableDecode(const char* in, std::size_t n, unsigned char* out) {
  static const std::array<std::uint32_t, 256> kValues = [] {
    std::array<std::uint32_t, 256> v{};
    v.fill(0x100);  // a bit no value has: outside the alphabet
    for (std::uint32_t i = 0; i < 64; ++i) v[static_cast<unsigned char>(kAlphabet[i])] = i;
    return v;
  }();
  const auto value = [&in](std::size_t i) { return kValues[static_cast<unsigned char>(in[i])]; };
  std::size_t padding = 0;
  while (padding < 2 && n > padding && in[n - 1 - padding] == '=') ++padding;
  if (n % 4 != 0) return SIZE_MAX;
  const std::size_t full = padding > 0 ? n - 4 : n;  // the quads without padding
  unsigned char* o = out;
  std::uint32_t bad = 0;
  for (std::size_t i = 0; i < full; i += 4) {
    const std::uint32_t v =
        (value(i) << 18) | (value(i + 1) << 12) | (value(i + 2) << 6) | value(i + 3);
    bad |= value(i) | value(i + 1) | value(i + 2) | value(i + 3);
    *o++ = static_cast<unsigned char>(v >> 16);
    *o++ = static_cast<unsigned char>(v >> 8);
    *o++ = static_cast<unsigned char>(v);
  }
  if (padding > 0) {
    const std::uint32_t c = padding == 1 ? value(full + 2) : 0;
    const std::uint32_t v = (value(full) << 18) | (value(full + 1) << 12) | (c << 6);
    bad |= value(full) | value(full + 1) | c;
    *o++ = static_cast<unsigned char>(v >> 16);
    if (padding == 1) *o++ = static_cast<unsigned char>(v >> 8);
  }
  if ((bad & 0x100U) != 0) return SIZE_MAX;
  return static_cast<std::size_t>(o - out);
}

// checkTableCodec stops the program if the table codec and libsodium's disagree on any length up
// to 100 bytes, or if the table decoder takes a character outside the alphabet.
void checkTableCodec() {
  std::vector<unsigned char> bytes(100);
  fillRandom(bytes.data(), bytes.size());
  for (std::size_t n = 0; n <= bytes.size(); ++n) {
    std::string sodium(sodium_base64_ENCODED_LEN(n, sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(sodium.data(), sodium.size(), bytes.data(), n,
                      sodium_base64_VARIANT_ORIGINAL);
    sodium.pop_back();  // the NUL
    std::string table(sodium.size(), '\0');
    std::vector<unsigned char> back(n + 1);
    if (tableEncode(bytes.data(), n, table.data()) != table.size() || table != sodium ||
        tableDecode(table.data(), table.size(), back.data()) != n ||
        !std::equal(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n), back.begin()))
      fail("the table Base64 disagrees with libsodium's");
    if (n > 0 && (table[0] = '*', tableDecode(table.data(), table.size(), back.data())) != SIZE_MAX)
      fail("the table Base64 takes a character outside the alphabet");
  }
}

// --- The references.

// An EVP cipher context per reference, set to its cipher and direction once and re-keyed on each
// call (the cipher argument NULL), as OpenSSL documents for reusing a context.
struct CipherContext {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  EVP_CIPHER* cipher;
  CipherContext(const char* name, int encrypt) : cipher(EVP_CIPHER_fetch(nullptr, name, nullptr)) {
    if (ctx == nullptr || cipher == nullptr ||
        EVP_CipherInit_ex2(ctx, cipher, nullptr, nullptr, encrypt, nullptr) != 1)
      fail("no EVP cipher");
  }
  ~CipherContext() {
    EVP_CIPHER_free(cipher);
    EVP_CIPHER_CTX_free(ctx);
  }
  CipherContext(const CipherContext&) = delete;
  CipherContext& operator=(const CipherContext&) = delete;
};

using RefCall = std::function<void(benchmark::State&)>;

// makeReference returns the loop of one reference of n bytes (the bytes it reads).
RefCall makeReference(const std::string& kind, std::size_t n) {
  if (kind == "memcpy") {
    return [n](benchmark::State& s) {
      const std::vector<unsigned char> in(n, 'a');
      for (auto _ : s) {
        auto out = result(n);
        std::memcpy(out.get(), in.data(), n);
        benchmark::DoNotOptimize(out.get());
        benchmark::ClobberMemory();
      }
    };
  }
  if (kind == "getrandom") {
    return [n](benchmark::State& s) {
      for (auto _ : s) {
        auto out = result(n);
        fillRandom(out.get(), n);
        benchmark::DoNotOptimize(out.get());
      }
    };
  }
  if (kind == "aes256ctr") {  // a keystream under a fresh 32-byte getrandom key, a zero IV
    return [n](benchmark::State& s) {
      CipherContext c("AES-256-CTR", 1);
      static const unsigned char kIv[16] = {};
      for (auto _ : s) {
        unsigned char key[32];
        fillRandom(key, sizeof key);
        auto out = result(n);
        std::memset(out.get(), 0, n);
        int len = 0;
        if (EVP_CipherInit_ex2(c.ctx, nullptr, key, kIv, -1, nullptr) != 1 ||
            EVP_EncryptUpdate(c.ctx, out.get(), &len, out.get(), static_cast<int>(n)) != 1)
          fail("AES-256-CTR failed");
        benchmark::DoNotOptimize(out.get());
      }
    };
  }
  if (kind == "aes256cbc-encrypt" || kind == "aes256cbc-decrypt") {
    const bool encrypt = kind == "aes256cbc-encrypt";
    return [n, encrypt](benchmark::State& s) {
      const unsigned char key[32] = {1, 2, 3};
      const unsigned char iv[16] = {4, 5, 6};
      // The input: n bytes to encrypt, or the ciphertext of n bytes (padded) to decrypt.
      std::vector<unsigned char> in(n + 16, 'a');
      int len = 0;
      int tail = 0;
      if (encrypt) {
        in.resize(n);
      } else {
        const CipherContext sealing("AES-256-CBC", 1);
        const std::vector<unsigned char> plain(n, 'a');
        if (EVP_CipherInit_ex2(sealing.ctx, nullptr, key, iv, -1, nullptr) != 1 ||
            EVP_CipherUpdate(sealing.ctx, in.data(), &len, plain.data(), static_cast<int>(n)) !=
                1 ||
            EVP_CipherFinal_ex(sealing.ctx, in.data() + len, &tail) != 1)
          fail("AES-256-CBC failed");
        in.resize(static_cast<std::size_t>(len + tail));
      }
      const CipherContext c("AES-256-CBC", encrypt ? 1 : 0);
      for (auto _ : s) {
        auto out = result(in.size() + 16);
        if (EVP_CipherInit_ex2(c.ctx, nullptr, key, iv, -1, nullptr) != 1 ||
            EVP_CipherUpdate(c.ctx, out.get(), &len, in.data(), static_cast<int>(in.size())) != 1 ||
            EVP_CipherFinal_ex(c.ctx, out.get() + len, &tail) != 1)
          fail("AES-256-CBC failed");
        benchmark::DoNotOptimize(out.get());
      }
    };
  }
  if (kind == "sha256") {
    return [n](benchmark::State& s) {
      EVP_MD* md = EVP_MD_fetch(nullptr, "SHA2-256", nullptr);
      if (md == nullptr) fail("no SHA-256");
      const std::vector<unsigned char> in(n, 'a');
      for (auto _ : s) {
        unsigned char digest[32];
        if (EVP_Digest(in.data(), n, digest, nullptr, md, nullptr) != 1) fail("SHA-256 failed");
        benchmark::DoNotOptimize(digest);
      }
      EVP_MD_free(md);
    };
  }
  if (kind == "sodium-encode" || kind == "table-encode") {
    const bool sodium = kind == "sodium-encode";
    return [n, sodium](benchmark::State& s) {
      const std::vector<unsigned char> in(n, 'a');
      const std::size_t length = sodium_base64_ENCODED_LEN(n, sodium_base64_VARIANT_ORIGINAL);
      for (auto _ : s) {
        auto out = result(length);
        char* o = reinterpret_cast<char*>(out.get());
        if (sodium)
          sodium_bin2base64(o, length, in.data(), n, sodium_base64_VARIANT_ORIGINAL);
        else
          tableEncode(in.data(), n, o);
        benchmark::DoNotOptimize(out.get());
      }
    };
  }
  if (kind == "sodium-decode" || kind == "table-decode") {
    const bool sodium = kind == "sodium-decode";
    return [n, sodium](benchmark::State& s) {  // n: the bytes decoded to
      const std::vector<unsigned char> bytes(n, 'a');
      std::string in(sodium_base64_ENCODED_LEN(n, sodium_base64_VARIANT_ORIGINAL), '\0');
      sodium_bin2base64(in.data(), in.size(), bytes.data(), n, sodium_base64_VARIANT_ORIGINAL);
      in.pop_back();  // the NUL
      for (auto _ : s) {
        auto out = result(n);
        std::size_t written = 0;
        if (sodium) {
          if (sodium_base642bin(out.get(), n, in.data(), in.size(), nullptr, &written, nullptr,
                                sodium_base64_VARIANT_ORIGINAL) != 0)
            fail("libsodium decode failed");
        } else {
          written = tableDecode(in.data(), in.size(), out.get());
        }
        if (written != n) fail("Base64 decode failed");
        benchmark::DoNotOptimize(out.get());
      }
    };
  }
  fail("unknown reference");
}

std::set<std::string> gReferences;

// reference registers "ref:<kind>/<n>" once and returns its name.
std::string reference(const std::string& kind, std::size_t n) {
  std::string name = "ref:" + kind + "/" + std::to_string(n);
  if (gReferences.insert(name).second) {
    RefCall loop = makeReference(kind, n);
    benchmark::RegisterBenchmark(name.c_str(), [loop](benchmark::State& s) {
      loop(s);
    })->Unit(benchmark::kMicrosecond);
  }
  return name;
}

// --- The operations.

struct Row {
  std::string name;    // operation
  std::size_t size;    // the varying argument
  std::size_t bytes;   // every argument's bytes (the random bytes, for the key and the salt)
  std::size_t result;  // the result's length
  std::function<std::size_t()> call;
};

// The references of a row, at the byte counts it must handle whatever its code: the Base64 it
// writes or reads (bytes decoded), the random bytes, the AES it ciphers, the SHA-256 input, and
// memcpy of the longest of its input and result.
struct Needs {
  std::size_t encoded = 0;  // bytes encoded to Base64
  std::size_t decoded = 0;  // bytes decoded from Base64
  std::size_t random = 0;
  std::size_t cbcEncrypt = 0;
  std::size_t cbcDecrypt = 0;
  std::size_t sha256 = 0;
};

void registerOp(const Row& row, const Needs& needs) {
  std::string label = reference("memcpy", std::max(row.bytes, row.result));
  const auto add = [&label](const std::string& kind, std::size_t n) {
    if (n > 0) label += " " + reference(kind, n);
  };
  add("sodium-encode", needs.encoded);
  add("table-encode", needs.encoded);
  add("sodium-decode", needs.decoded);
  add("table-decode", needs.decoded);
  add("getrandom", needs.random);
  add("aes256ctr", needs.random);
  add("aes256cbc-encrypt", needs.cbcEncrypt);
  add("aes256cbc-decrypt", needs.cbcDecrypt);
  add("sha256", needs.sha256);
  const std::string name = "op:" + row.name + "/" + std::to_string(row.size);
  const std::function<std::size_t()> call = row.call;
  // One call first, outside the timing: a failing operation would be timed at its failure.
  if (row.call() != (row.result == 0 ? 1 : row.result)) fail(("failed: " + name).c_str());
  const auto bytes = static_cast<std::int64_t>(row.bytes);
  benchmark::RegisterBenchmark(name.c_str(), [call, bytes, label](benchmark::State& s) {
    for (auto _ : s) benchmark::DoNotOptimize(call());
    s.SetBytesProcessed(s.iterations() * bytes);
    s.SetLabel(label);
  })->Unit(benchmark::kMicrosecond);
}

std::size_t lengthOf(const std::optional<std::string>& r) {
  return r ? r->size() : 0;
}

// decodedBytes is the count of bytes a Base64 text stands for.
std::size_t decodedBytes(const std::string& text) {
  const std::size_t padding = text.size() - text.find_last_not_of('=') - 1;
  return text.size() / 4 * 3 - padding;
}

struct Inputs {
  std::string salt = valueOf(Quorvane::generateSalt(), "generateSalt failed");
  std::string key = valueOf(Quorvane::generateRandomAESKeyString(), "no key");
  std::string hash = valueOf(Quorvane::computeClientHash(kEmail, kPassword, salt), "no hash");
};

void registerSmallOps(const std::shared_ptr<Inputs>& in) {
  const std::string key = in->key;
  registerOp({"generateRandomAESKeyString", 32, 32, key.size(),
              [] { return lengthOf(Quorvane::generateRandomAESKeyString()); }},
             Needs{32, 0, 32});
  registerOp(
      {"generateSalt", 32, 32, in->salt.size(), [] { return lengthOf(Quorvane::generateSalt()); }},
      Needs{0, 0, 32});
  const std::size_t hashBytes = kEmail.size() + kPassword.size() + in->salt.size();
  registerOp({"computeClientHash", hashBytes, hashBytes, in->hash.size(),
              [in] { return lengthOf(Quorvane::computeClientHash(kEmail, kPassword, in->salt)); }},
             Needs{0, 0, 0, 0, 0, hashBytes});
  const std::size_t tokenBytes = kUserId.size() + in->hash.size();
  const std::string token =
      valueOf(Quorvane::computeLoginBearerToken(kUserId, in->hash), "no token");
  registerOp({"computeLoginBearerToken", tokenBytes, tokenBytes, token.size(),
              [in] { return lengthOf(Quorvane::computeLoginBearerToken(kUserId, in->hash)); }},
             Needs{decodedBytes(token), 0, 32});
}

void registerSizedOps(const std::shared_ptr<Inputs>& in, std::size_t n) {
  auto plain = std::make_shared<const std::string>(text(n));
  auto envelope =
      std::make_shared<const std::string>(valueOf(Quorvane::otpEncode(*plain), "otpEncode failed"));
  auto seed = std::make_shared<const std::string>(
      valueOf(Quorvane::encodeSeed(kEmail, *plain), "encodeSeed failed"));
  auto keyed = std::make_shared<const std::string>(
      valueOf(Quorvane::encodeSeed(kEmail, *plain, in->key), "keyed encodeSeed failed"));

  // An envelope of n bytes is the Base64 of a pad of n random bytes and the n bytes masked.
  registerOp({"otpEncode", n, n, envelope->size(),
              [plain] { return lengthOf(Quorvane::otpEncode(*plain)); }},
             Needs{2 * n, 0, n});
  registerOp({"otpDecode", n, envelope->size(), n,
              [envelope] { return lengthOf(Quorvane::otpDecode(*envelope)); }},
             Needs{0, decodedBytes(*envelope)});
  const std::size_t seedBytes = kEmail.size() + n;
  registerOp({"encodeSeed", n, seedBytes, seed->size(),
              [plain] { return lengthOf(Quorvane::encodeSeed(kEmail, *plain)); }},
             Needs{decodedBytes(*seed), 0, decodedBytes(*seed) / 2});
  // A keyed seed seals its seed text (the e-mail, the password, the key text and separators)
  // under AES-256-CBC, then masks the AES envelope's text as an envelope does.
  const std::size_t sealed = seedBytes + in->key.size();
  registerOp({"encodeSeedKeyed", n, seedBytes + in->key.size(), keyed->size(),
              [plain, in] { return lengthOf(Quorvane::encodeSeed(kEmail, *plain, in->key)); }},
             Needs{decodedBytes(*keyed), 0, decodedBytes(*keyed) / 2, sealed});
  registerOp({"decodeSeed", n, seed->size(), lengthOf(Quorvane::decodeSeed(*seed)),
              [seed] { return lengthOf(Quorvane::decodeSeed(*seed)); }},
             Needs{0, decodedBytes(*seed)});
  registerOp({"decodeSeedKeyed", n, keyed->size() + in->key.size(), 0,
              [keyed, in] { return std::size_t{Quorvane::decodeSeed(*keyed, in->key)}; }},
             Needs{0, decodedBytes(*keyed), 0, 0, sealed});
}

// --- The C interface beside the C++ call it wraps, alternately call by call, so that a slow
// moment of a shared machine falls on both. A block form's result is released by quorvane_free
// (which wipes it), a `_to` form's room by its caller, as the C++ call's string is.

using CppCall = std::optional<std::string> (*)(std::string_view);

// Room is a `_to` caller's storage: operator new's block, as a std::string's would be.
struct Room {
  char* bytes = nullptr;
  static char* allocate(void* context, std::size_t n) {
    auto* room = static_cast<Room*>(context);
    room->bytes = static_cast<char*>(::operator new(n, std::nothrow));
    return room->bytes;
  }
};

template <class CCall>
void registerCPair(const std::string& name, std::shared_ptr<const std::string> input, CCall cCall,
                   CppCall cppCall) {
  benchmark::RegisterBenchmark(("c:" + name + "/" + std::to_string(kMiB)).c_str(),
                               [input, cCall, cppCall](benchmark::State& s) {
                                 using Clock = std::chrono::steady_clock;
                                 double cNs = 0;
                                 double cppNs = 0;
                                 for (auto _ : s) {
                                   const auto t0 = Clock::now();
                                   benchmark::DoNotOptimize(cCall(*input));
                                   const auto t1 = Clock::now();
                                   benchmark::DoNotOptimize(cppCall(*input));
                                   const auto t2 = Clock::now();
                                   cNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
                                   cppNs +=
                                       std::chrono::duration<double, std::nano>(t2 - t1).count();
                                 }
                                 const auto calls = static_cast<double>(s.iterations());
                                 s.counters["c_ns"] = cNs / calls;
                                 s.counters["cpp_ns"] = cppNs / calls;
                               })
      ->Unit(benchmark::kMicrosecond);
}

template <class CBlock>
auto blockForm(CBlock call) {
  return [call](const std::string& in) {
    char* out = nullptr;
    std::size_t length = 0;
    const int failed = call(in.data(), in.size(), &out, &length);
    quorvane_free(out);
    return failed == 0 ? length : 0;
  };
}

template <class CTo>
auto toForm(CTo call) {
  return [call](const std::string& in) {
    Room room;
    const quorvane_result_storage storage{Room::allocate, &room};
    const int failed = call(in.data(), in.size(), &storage);
    ::operator delete(room.bytes);
    return failed == 0 ? 1 : 0;
  };
}

void registerCInterface() {
  auto plain = std::make_shared<const std::string>(text(kMiB));
  auto envelope =
      std::make_shared<const std::string>(valueOf(Quorvane::otpEncode(*plain), "otpEncode failed"));
  registerCPair("quorvane_otp_encode", plain, blockForm(quorvane_otp_encode), Quorvane::otpEncode);
  registerCPair("quorvane_otp_decode", envelope, blockForm(quorvane_otp_decode),
                Quorvane::otpDecode);
  registerCPair("quorvane_otp_encode_to", plain, toForm(quorvane_otp_encode_to),
                Quorvane::otpEncode);
  registerCPair("quorvane_otp_decode_to", envelope, toForm(quorvane_otp_decode_to),
                Quorvane::otpDecode);
}

// --- Calls per second on 1, 2, 4 and 8 threads.

void registerThreads(const std::shared_ptr<Inputs>& in) {
  auto envelope = std::make_shared<const std::string>(
      valueOf(Quorvane::otpEncode(text(1024)), "otpEncode failed"));
  auto keyed = std::make_shared<const std::string>(
      valueOf(Quorvane::encodeSeed(kEmail, text(16), in->key), "keyed encodeSeed failed"));
  const std::size_t hashBytes = kEmail.size() + kPassword.size() + in->salt.size();
  benchmark::internal::Benchmark* rows[] = {
      benchmark::RegisterBenchmark(
          ("threads:computeClientHash/" + std::to_string(hashBytes)).c_str(),
          [in](benchmark::State& s) {
            for (auto _ : s)
              benchmark::DoNotOptimize(Quorvane::computeClientHash(kEmail, kPassword, in->salt));
            s.SetItemsProcessed(s.iterations());
          }),
      benchmark::RegisterBenchmark("threads:otpDecode/1024",
                                   [envelope](benchmark::State& s) {
                                     for (auto _ : s)
                                       benchmark::DoNotOptimize(Quorvane::otpDecode(*envelope));
                                     s.SetItemsProcessed(s.iterations());
                                   }),
      benchmark::RegisterBenchmark("threads:decodeSeedKeyed/16", [keyed, in](benchmark::State& s) {
        for (auto _ : s) benchmark::DoNotOptimize(Quorvane::decodeSeed(*keyed, in->key));
        s.SetItemsProcessed(s.iterations());
      })};
  const unsigned cores = std::max(1U, std::thread::hardware_concurrency());
  for (auto* b : rows) {
    for (const unsigned t : {1U, 2U, 4U, 8U}) {
      if (t <= cores) b->Threads(static_cast<int>(t));
    }
    b->UseRealTime();
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  if (sodium_init() < 0) fail("sodium_init failed");
  checkTableCodec();
  auto in = std::make_shared<Inputs>();
  registerSmallOps(in);
  for (const std::size_t n : kSizes) registerSizedOps(in, n);
  registerCInterface();
  registerThreads(in);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
