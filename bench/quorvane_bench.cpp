// Every operation of the facade next to its floor: the raw primitives that the operation cannot
// avoid, each done the fastest way at hand (floors.hpp), measured in the same run. Beside them,
// the library's own Base64 and hex codecs against the table codec, so that the cost of a codec
// written for constant time shows on its own. bench/run_table.py turns the results into the
// table of ratios and targets.
//
// Names: "op:<operation>/<bytes>" (the operation, timed call by call alternately with each of its
// floors, whose means are counters "floor:<codec>[+<fill>]"), "codec:<function>/<bytes>" (the
// same for the library's codec against the table and OpenSSL codecs), "fill:<source>/<bytes>",
// "threads:<operation>/<bytes>/threads:<t>". The operations "otpEncodeC" and "otpDecodeC" are the
// C interface, whose floor ("c++") is the C++ call, and "otpEncodeCTo" and "otpDecodeCTo" its
// `_to` forms into the caller's own room. <bytes> is the size of the varying
// argument: the text for the envelopes, the password for the seeds, the bytes coded for the codecs.
#include <benchmark/benchmark.h>
#include <openssl/crypto.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "credentials/hex.hpp"
#include "floors.hpp"
#include "heap_counter.hpp"
#include "platform/memory/result_text.hpp"
#include "platform/memory/secret.hpp"
#include "platform/text/base64.hpp"
#include "quorvane/quorvane.h"
#include "quorvane/quorvane.hpp"

namespace {

namespace floors = quorvane::bench::floors;
using floors::Codec;
using floors::Fill;

constexpr std::size_t kMiB = std::size_t{1} << 20;
// The seed decodes open texts of up to this many bytes whole, on the stack, and longer ones
// piece by piece.
constexpr std::size_t kStackSeedBytes = 2048;
constexpr std::size_t kSizes[] = {16, 32, 1024, 4096, 65536, kMiB, 16 * kMiB, 64 * kMiB};
constexpr Codec kCodecs[] = {Codec::kOpenSsl, Codec::kTable, Codec::kLanes};
constexpr Fill kFills[] = {Fill::kGetrandom, Fill::kAesCtr};

const std::string kEmail = "Alice.Smith@Mail.com";  // 20 characters
const std::string kPassword = "Tr0ub4dor&3x";       // 12 characters
const std::string kUserId = "user-00012345678";     // 16 characters

// Inputs are made once, when a benchmark first needs them (never for a filtered-out one),
// outside every timed loop, and shared by the op and its floors.
template <class Make>
const std::string& cached(const std::string& key, Make make) {
  static std::mutex mutex;
  static std::map<std::string, std::string> values;
  const std::lock_guard<std::mutex> lock(mutex);
  auto found = values.find(key);
  if (found == values.end()) found = values.emplace(key, make()).first;
  return found->second;
}

// text returns n bytes of letters and digits: valid UTF-8 holding no ":" or "_".
const std::string& text(std::size_t n) {
  return cached("text" + std::to_string(n), [n] {
    static constexpr char kChars[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string t(n, '\0');
    std::uint32_t x = 2463534242U;
    for (auto& c : t) {
      x ^= x << 13;
      x ^= x >> 17;
      x ^= x << 5;
      c = kChars[x % 62];
    }
    return t;
  });
}

const std::string& salt() {
  return cached("salt", [] { return Quorvane::generateSalt().value(); });
}
const std::string& keyText() {
  return cached("key", [] { return Quorvane::generateRandomAESKeyString().value(); });
}
const std::string& clientHash() {
  return cached("hash",
                [] { return Quorvane::computeClientHash(kEmail, kPassword, salt()).value(); });
}
const std::string& envelope(std::size_t n) {
  return cached("env" + std::to_string(n), [n] { return Quorvane::otpEncode(text(n)).value(); });
}
const std::string& plainSeed(std::size_t n) {
  return cached("plain" + std::to_string(n),
                [n] { return Quorvane::encodeSeed(kEmail, text(n)).value(); });
}
const std::string& keyedSeed(std::size_t n) {
  return cached("keyed" + std::to_string(n),
                [n] { return Quorvane::encodeSeed(kEmail, text(n), keyText()).value(); });
}

// decodedSize is the number of bytes a padded Base64 text stands for.
std::size_t decodedSize(const std::string& text) {
  std::size_t padding = 0;
  if (!text.empty() && text.back() == '=') padding = text[text.size() - 2] == '=' ? 2 : 1;
  return text.size() / 4 * 3 - padding;
}

const std::uint8_t* bytes(const std::string& s) {
  return reinterpret_cast<const std::uint8_t*>(s.data());
}

// A Call makes one call of an operation or of a floor and returns the size of its result (0 for
// a Boolean); a Maker prepares its inputs and scratch buffers (outside any timing) and returns it.
using Call = std::function<std::size_t()>;
using Maker = std::function<Call()>;

struct Paired {
  std::string name;  // with its prefix, "op:" or "codec:"
  std::size_t size = 0;
  std::function<std::size_t()> inputBytes;
  Maker op;
  std::vector<std::pair<std::string, Maker>> floors;
};

std::vector<Paired>& registry() {
  static std::vector<Paired> all;
  return all;
}

Paired& entry(const std::string& name, std::size_t size) {
  for (auto& p : registry()) {
    if (p.name == name && p.size == size) return p;
  }
  registry().push_back(Paired{name, size, nullptr, nullptr, {}});
  return registry().back();
}

void registerOp(const std::string& name, std::size_t size, std::function<std::size_t()> inputBytes,
                Maker op) {
  Paired& p = entry("op:" + name, size);
  p.inputBytes = std::move(inputBytes);
  p.op = std::move(op);
}

void registerFloor(const std::string& name, const std::string& variant, std::size_t size,
                   Maker floor) {
  entry("op:" + name, size).floors.emplace_back(variant, std::move(floor));
}

using Clock = std::chrono::steady_clock;

// clockCost is the least time that two readings of the clock take, taken off every sample.
double clockCost() {
  static const double cost = [] {
    double best = 1e9;
    for (int i = 0; i < 1000; ++i) {
      const auto a = Clock::now();
      const auto b = Clock::now();
      best = std::min(best, std::chrono::duration<double>(b - a).count());
    }
    return best;
  }();
  return cost;
}

double timed(const Call& call) {
  const auto start = Clock::now();
  benchmark::DoNotOptimize(call());
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return std::max(0.0, seconds - clockCost());
}

// runPaired times the operation and each of its floors alternately, call by call, so that a slow
// moment of a shared machine falls on all of them alike. The benchmark's time is the operation's;
// the counters hold each floor's mean (floor:<variant>), the fastest floor (floor_ns) and the
// ratio. One call first runs under the counting allocator for the peak heap and the result size.
void runPaired(benchmark::State& state, const Paired& p) {
  const Call op = p.op();
  std::vector<Call> floorCalls;
  for (const auto& floor : p.floors) floorCalls.push_back(floor.second());
  {
    const quorvane::bench::HeapPeak heap;
    state.counters["result_bytes"] = static_cast<double>(op());
    state.counters["peak_heap"] = static_cast<double>(heap.peakBytes());
  }
  for (const Call& f : floorCalls) f();

  double opTotal = 0;
  std::vector<double> floorTotals(floorCalls.size(), 0.0);
  for (auto _ : state) {
    const double seconds = timed(op);
    opTotal += seconds;
    state.SetIterationTime(seconds);
    for (std::size_t i = 0; i < floorCalls.size(); ++i) floorTotals[i] += timed(floorCalls[i]);
  }
  const double iterations = static_cast<double>(state.iterations());
  double best = 0;
  for (std::size_t i = 0; i < floorTotals.size(); ++i) {
    const double mean = floorTotals[i] / iterations * 1e9;
    state.counters["floor:" + p.floors[i].first] = mean;
    if (i == 0 || mean < best) best = mean;
  }
  state.counters["floor_ns"] = best;
  state.counters["ratio"] = best > 0 ? opTotal / iterations * 1e9 / best : 0;
  state.counters["input_bytes"] = p.inputBytes ? static_cast<double>(p.inputBytes()) : 0.0;
}

void registerPairs() {
  for (const Paired& p : registry()) {
    benchmark::RegisterBenchmark((p.name + "/" + std::to_string(p.size)).c_str(),
                                 [&p](benchmark::State& state) { runPaired(state, p); })
        ->UseManualTime();
  }
}

std::string variant(Codec codec, Fill fill) {
  return std::string(floors::name(codec)) + "+" + floors::name(fill);
}

using Bytes = std::vector<std::uint8_t>;

template <class Result>
std::size_t sizeOf(const std::optional<Result>& result) {
  return result ? result->size() : 0;
}

// Scratch is the floors' working memory, allocated when the floor is prepared, never timed.
struct Scratch {
  explicit Scratch(std::size_t n) : bytes(n), chunk(floors::kChunkBytes) {}
  Bytes bytes;
  Bytes chunk;
};

void registerSmallOps() {
  registerOp("generateRandomAESKeyString", 32, nullptr,
             [] { return [] { return sizeOf(Quorvane::generateRandomAESKeyString()); }; });
  registerOp("generateSalt", 32, nullptr,
             [] { return [] { return sizeOf(Quorvane::generateSalt()); }; });
  for (const Codec codec : kCodecs) {
    registerFloor("generateRandomAESKeyString", floors::name(codec), 32, [codec]() -> Call {
      return [codec] {
        std::uint8_t key[32];
        floors::fillGetrandom(key, sizeof key);
        const std::string out = floors::base64Text(codec, key, sizeof key);
        OPENSSL_cleanse(key, sizeof key);
        return out.size();
      };
    });
  }
  registerFloor("generateSalt", "table", 32, []() -> Call {
    return [] {
      std::uint8_t raw[32];
      floors::fillGetrandom(raw, sizeof raw);
      return floors::hexText(raw, sizeof raw).size();
    };
  });

  const std::size_t hashInput = kEmail.size() + 1 + kPassword.size() + 64;
  registerOp(
      "computeClientHash", hashInput, [hashInput] { return hashInput; },
      []() -> Call {
        const std::string* sl = &salt();
        return [sl] { return sizeOf(Quorvane::computeClientHash(kEmail, kPassword, *sl)); };
      });
  registerFloor("computeClientHash", "table", hashInput, []() -> Call {
    std::string lowered = kEmail;
    std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
    const std::string input = lowered + "_" + kPassword + salt();
    return [input] {
      std::uint8_t digest[32];
      floors::sha256Chain(bytes(input), input.size(), 8, digest);
      return floors::hexText(digest, sizeof digest).size();
    };
  });

  // The token: the inner envelope of the client hash after "<user id>:", then the outer one.
  const std::size_t tokenInput = kUserId.size() + 64;
  registerOp(
      "computeLoginBearerToken", tokenInput, [tokenInput] { return tokenInput; },
      []() -> Call {
        const std::string* hash = &clientHash();
        return [hash] { return sizeOf(Quorvane::computeLoginBearerToken(kUserId, *hash)); };
      });
  for (const Codec codec : kCodecs) {
    for (const Fill fill : kFills) {
      registerFloor(
          "computeLoginBearerToken", variant(codec, fill), tokenInput, [codec, fill]() -> Call {
            auto scratch = std::make_shared<Scratch>(1024);
            const std::string* hash = &clientHash();
            return [codec, fill, scratch, hash] {
              const std::size_t inner = 64;
              const std::size_t outer = kUserId.size() + 1 + (2 * inner + 2) / 3 * 4;
              std::uint8_t* pads = scratch->bytes.data();  // both pads, then the outer text
              std::uint8_t* outerText = pads + inner + outer;
              floors::fill(fill, pads, inner + outer);
              std::memcpy(outerText, kUserId.data(), kUserId.size());
              outerText[kUserId.size()] = ':';
              const std::string innerText =
                  floors::otpText(codec, bytes(*hash), pads, inner, scratch->chunk.data());
              std::memcpy(outerText + kUserId.size() + 1, innerText.data(), innerText.size());
              return floors::otpText(codec, outerText, pads + inner, outer, scratch->chunk.data())
                  .size();
            };
          });
    }
  }
}

void registerEnvelopeOps(std::size_t n) {
  registerOp(
      "otpEncode", n, [n] { return n; },
      [n]() -> Call {
        const std::string* t = &text(n);
        return [t] { return sizeOf(Quorvane::otpEncode(*t)); };
      });
  registerOp(
      "otpDecode", n, [n] { return envelope(n).size(); },
      [n]() -> Call {
        const std::string* e = &envelope(n);
        return [e] { return sizeOf(Quorvane::otpDecode(*e)); };
      });
  for (const Codec codec : kCodecs) {
    for (const Fill fill : kFills) {
      registerFloor("otpEncode", variant(codec, fill), n, [n, codec, fill]() -> Call {
        auto scratch = std::make_shared<Scratch>(n);
        const std::string* t = &text(n);
        return [n, codec, fill, scratch, t] {
          floors::fill(fill, scratch->bytes.data(), n);
          return floors::otpText(codec, bytes(*t), scratch->bytes.data(), n, scratch->chunk.data())
              .size();
        };
      });
    }
    registerFloor("otpDecode", floors::name(codec), n, [n, codec]() -> Call {
      const std::string* e = &envelope(n);
      auto scratch = std::make_shared<Scratch>(0);
      return [n, codec, e, scratch] {
        // The result is allocated as the operation's is: a std::string left unwritten.
        std::string result;
        quorvane::platform::resizeUninitialized(result, n);
        auto* const opened = reinterpret_cast<std::uint8_t*>(result.data());
        floors::otpOpen(codec, e->data(), e->size(), opened, n, scratch->chunk.data());
        const bool text = floors::isUtf8(opened, n);
        benchmark::DoNotOptimize(text);
        return result.size();
      };
    });
  }
}

// sealKeyedSeed is the first half of the keyed seed floors: the key text decoded, an IV drawn
// into `sealed` (sealedBytes), the seed text encrypted after it, and their Base64 written to
// `aesText`.
void sealKeyedSeed(Codec codec, const std::string& key, const std::string& seedText,
                   std::uint8_t* sealed, std::size_t sealedBytes, std::uint8_t* aesText) noexcept {
  std::uint8_t keyBytes[48];
  floors::base64Decode(codec, key.data(), key.size(), keyBytes);
  floors::fillGetrandom(sealed, 16);
  floors::aesCbcEncrypt(keyBytes, sealed, bytes(seedText), seedText.size(), sealed + 16);
  OPENSSL_cleanse(keyBytes, sizeof keyBytes);
  floors::base64Encode(codec, sealed, sealedBytes, reinterpret_cast<char*>(aesText));
}

void registerSeedOps(std::size_t n) {
  const std::size_t input = kEmail.size() + n;
  registerOp(
      "encodeSeed", n, [input] { return input; },
      [n]() -> Call {
        const std::string* password = &text(n);
        return [password] { return sizeOf(Quorvane::encodeSeed(kEmail, *password)); };
      });
  registerOp(
      "encodeSeedKeyed", n, [input] { return input + keyText().size(); },
      [n]() -> Call {
        const std::string* password = &text(n);
        const std::string* key = &keyText();
        return [password, key] { return sizeOf(Quorvane::encodeSeed(kEmail, *password, *key)); };
      });
  registerOp(
      "decodeSeed", n, [n] { return plainSeed(n).size(); },
      [n]() -> Call {
        const std::string* seed = &plainSeed(n);
        return [seed] { return sizeOf(Quorvane::decodeSeed(*seed)); };
      });
  registerOp(
      "decodeSeedKeyed", n, [n] { return keyedSeed(n).size() + keyText().size(); },
      [n]() -> Call {
        const std::string* seed = &keyedSeed(n);
        const std::string* key = &keyText();
        return [seed, key] {
          const bool opened = Quorvane::decodeSeed(*seed, *key);
          benchmark::DoNotOptimize(opened);
          return std::size_t{0};
        };
      });

  for (const Codec codec : kCodecs) {
    for (const Fill fill : kFills) {
      // Plain: one digest of e-mail "_" password, its Base64 after ":", the OTP envelope of the
      // seed text (whose fixed part the scratch holds already).
      registerFloor("encodeSeed", variant(codec, fill), n, [n, codec, fill]() -> Call {
        const std::string base = kEmail + "_" + text(n);
        const std::size_t seedText = base.size() + 1 + 44;
        auto scratch = std::make_shared<Scratch>(2 * seedText);
        std::memcpy(scratch->bytes.data(), base.data(), base.size());
        scratch->bytes[base.size()] = ':';
        return [codec, fill, baseSize = base.size(), seedText, scratch] {
          std::uint8_t* seed = scratch->bytes.data();
          std::uint8_t digest[32];
          floors::sha256Chain(seed, baseSize, 1, digest);
          floors::base64Encode(codec, digest, sizeof digest,
                               reinterpret_cast<char*>(seed + baseSize + 1));
          std::uint8_t* pad = seed + seedText;
          floors::fill(fill, pad, seedText);
          return floors::otpText(codec, seed, pad, seedText, scratch->chunk.data()).size();
        };
      });
      // Keyed: the key text decoded, IV draw, AES-256-CBC, the AES envelope's Base64, the OTP
      // envelope of that text.
      registerFloor("encodeSeedKeyed", variant(codec, fill), n, [n, codec, fill]() -> Call {
        const std::string seedText = kEmail + "_" + text(n) + ":" + keyText();
        const std::size_t sealedBytes = 16 + seedText.size() / 16 * 16 + 16;
        const std::size_t aesText = (sealedBytes + 2) / 3 * 4;
        auto scratch = std::make_shared<Scratch>(sealedBytes + 2 * aesText + 64);
        const std::string* key = &keyText();
        return [codec, fill, seedText, sealedBytes, aesText, scratch, key] {
          std::uint8_t* sealed = scratch->bytes.data();
          std::uint8_t* envelopeText = sealed + sealedBytes;
          std::uint8_t* pad = envelopeText + aesText;
          sealKeyedSeed(codec, *key, seedText, sealed, sealedBytes, envelopeText);
          floors::fill(fill, pad, aesText);
          return floors::otpText(codec, envelopeText, pad, aesText, scratch->chunk.data()).size();
        };
      });
    }
    // Plain: the envelope opened and its UTF-8 checked, the second field found and returned, the
    // opened text wiped. As in the operation, a
    // short seed is opened whole into a buffer, a long one piece by piece with nothing the size
    // of the opened text written.
    registerFloor("decodeSeed", floors::name(codec), n, [n, codec]() -> Call {
      const std::string* seed = &plainSeed(n);
      const std::size_t opened = decodedSize(*seed) / 2;
      auto scratch = std::make_shared<Scratch>(opened <= kStackSeedBytes ? opened : 0);
      return [codec, seed, opened, scratch] {
        if (opened > kStackSeedBytes) {
          return floors::secondField(codec, seed->data(), seed->size(), opened,
                                     scratch->chunk.data())
              .size();
        }
        std::uint8_t* textBytes = scratch->bytes.data();
        floors::otpOpen(codec, seed->data(), seed->size(), textBytes, opened,
                        scratch->chunk.data());
        const bool text = floors::isUtf8(textBytes, opened);
        benchmark::DoNotOptimize(text);
        const auto* colon = static_cast<const std::uint8_t*>(std::memchr(textBytes, ':', opened));
        const auto* field = colon + 1;
        const std::string result(reinterpret_cast<const char*>(field), textBytes + opened - field);
        // The opened seed holds the password.
        floors::wipe(textBytes, opened);
        return result.size();
      };
    });
    // Keyed: the envelope opened, the AES envelope decoded and decrypted, the key part compared.
    // As in the operation, a short seed is opened and decrypted whole in buffers, a long one
    // piece by piece, each piece of the AES envelope text decoded and decrypted as it comes.
    registerFloor("decodeSeedKeyed", floors::name(codec), n, [n, codec]() -> Call {
      const std::string* seed = &keyedSeed(n);
      const std::size_t opened = decodedSize(*seed) / 2;
      auto scratch = std::make_shared<Scratch>(opened <= kStackSeedBytes ? 3 * opened : 0);
      const std::string* key = &keyText();
      return [codec, seed, opened, scratch, key] {
        std::uint8_t keyBytes[48];
        floors::base64Decode(codec, key->data(), key->size(), keyBytes);
        bool same = false;
        if (opened > kStackSeedBytes) {
          same = floors::keyedSeedMatches(codec, seed->data(), seed->size(), opened, keyBytes, *key,
                                          scratch->chunk.data());
        } else {
          char* aesText = reinterpret_cast<char*>(scratch->bytes.data());
          std::uint8_t* sealed = scratch->bytes.data() + opened;
          std::uint8_t* plain = sealed + opened;
          floors::otpOpen(codec, seed->data(), seed->size(),
                          reinterpret_cast<std::uint8_t*>(aesText), opened, scratch->chunk.data());
          const std::size_t e = floors::base64Decode(codec, aesText, opened, sealed);
          const std::size_t p = floors::aesCbcDecrypt(keyBytes, sealed, sealed + 16, e - 16, plain);
          same = p >= key->size() &&
                 CRYPTO_memcmp(plain + p - key->size(), key->data(), key->size()) == 0;
        }
        OPENSSL_cleanse(keyBytes, sizeof keyBytes);
        benchmark::DoNotOptimize(same);
        return std::size_t{0};
      };
    });
  }
}

// The bare floors of the long texts, beside the floors above in the same loops: memcpy in place
// of the codec (the text read once, the result written once, the halves XORed), and pads from a
// per-call AES-256-CTR keystream, with the codecs or memcpy. Each at the sizes where it is
// measured against a target.
void registerBareFloors() {
  for (const std::size_t n : {std::size_t{65536}, kMiB}) {
    registerFloor("otpDecode", "memcpy", n, [n]() -> Call {
      const std::string* e = &envelope(n);
      auto scratch = std::make_shared<Scratch>(0);
      return [n, e, scratch] {
        const floors::Text result{std::unique_ptr<char[]>(new char[n]), n};
        floors::otpOpenCopy(e->data(), e->size(),
                            reinterpret_cast<std::uint8_t*>(result.chars.get()), n,
                            scratch->chunk.data());
        benchmark::DoNotOptimize(result.chars.get());
        return result.size;
      };
    });
    // Keyed: the key decoded, the envelope opened, the AES envelope decoded and decrypted, the
    // key part compared, each decoding a memcpy.
    registerFloor("decodeSeedKeyed", "memcpy", n, [n]() -> Call {
      const std::string* seed = &keyedSeed(n);
      const std::size_t opened = decodedSize(*seed) / 2;
      const std::string aesText = Quorvane::otpDecode(*seed).value();
      const std::size_t sealedBytes = decodedSize(aesText);
      auto scratch = std::make_shared<Scratch>(3 * opened);
      const std::string* key = &keyText();
      return [seed, opened, sealedBytes, scratch, key] {
        std::uint8_t* const text = scratch->bytes.data();
        std::uint8_t* const sealed = text + opened;
        std::uint8_t* const plain = sealed + opened;
        std::uint8_t keyBytes[48];
        floors::base64Decode(Codec::kMemcpy, key->data(), key->size(), keyBytes);
        floors::otpOpenCopy(seed->data(), seed->size(), text, opened, scratch->chunk.data());
        floors::base64Decode(Codec::kMemcpy, reinterpret_cast<const char*>(text), opened, sealed);
        const std::size_t p =
            floors::aesCbcDecrypt(keyBytes, sealed, sealed + 16, sealedBytes - 16, plain);
        OPENSSL_cleanse(keyBytes, sizeof keyBytes);
        const bool same = p >= key->size() &&
                          CRYPTO_memcmp(plain + p - key->size(), key->data(), key->size()) == 0;
        benchmark::DoNotOptimize(same);
        return std::size_t{0};
      };
    });
  }

  const auto keystreamFloors = [](std::size_t n, Codec codec) {
    const std::string name = std::string(floors::name(codec)) + "+keystream";
    registerFloor("otpEncode", name, n, [n, codec]() -> Call {
      auto scratch = std::make_shared<Scratch>(0);
      const std::string* t = &text(n);
      return [n, codec, scratch, t] {
        const floors::Text out =
            floors::otpTextKeystream(codec, bytes(*t), n, scratch->chunk.data());
        benchmark::DoNotOptimize(out.chars.get());
        return out.size;
      };
    });
    // Plain: the digest of e-mail "_" password, its Base64 after ":", the envelope of the seed
    // text (whose fixed part the scratch holds already).
    registerFloor("encodeSeed", name, n, [n, codec]() -> Call {
      const std::string base = kEmail + "_" + text(n);
      const std::size_t seedText = base.size() + 1 + 44;
      auto scratch = std::make_shared<Scratch>(seedText + 4);
      std::memcpy(scratch->bytes.data(), base.data(), base.size());
      scratch->bytes[base.size()] = ':';
      return [codec, baseSize = base.size(), seedText, scratch] {
        std::uint8_t* const seed = scratch->bytes.data();
        std::uint8_t digest[48];  // room for the characters, which kMemcpy reads
        floors::sha256Chain(seed, baseSize, 1, digest);
        floors::base64Encode(codec, digest, 32, reinterpret_cast<char*>(seed + baseSize + 1));
        const floors::Text out =
            floors::otpTextKeystream(codec, seed, seedText, scratch->chunk.data());
        benchmark::DoNotOptimize(out.chars.get());
        return out.size;
      };
    });
    // Keyed: the key decoded, an IV drawn, AES-256-CBC, the AES envelope's Base64, the envelope
    // of that text.
    registerFloor("encodeSeedKeyed", name, n, [n, codec]() -> Call {
      const std::string seedText = kEmail + "_" + text(n) + ":" + keyText();
      const std::size_t sealedBytes = 16 + seedText.size() / 16 * 16 + 16;
      const std::size_t aesText = (sealedBytes + 2) / 3 * 4;
      // The sealed bytes have room for their characters, which kMemcpy reads.
      auto scratch = std::make_shared<Scratch>(aesText + aesText + 4);
      const std::string* key = &keyText();
      return [codec, seedText, sealedBytes, aesText, scratch, key] {
        std::uint8_t* const sealed = scratch->bytes.data();
        std::uint8_t* const envelopeText = sealed + aesText;
        sealKeyedSeed(codec, *key, seedText, sealed, sealedBytes, envelopeText);
        const floors::Text out =
            floors::otpTextKeystream(codec, envelopeText, aesText, scratch->chunk.data());
        benchmark::DoNotOptimize(out.chars.get());
        return out.size;
      };
    });
  };
  for (const std::size_t n : {kMiB, 16 * kMiB}) {
    for (const Codec codec : kCodecs) keystreamFloors(n, codec);
  }
  for (const std::size_t n : {std::size_t{65536}, kMiB}) keystreamFloors(n, Codec::kMemcpy);
}

// The C interface beside the C++ call it wraps, timed alternately: the "floor" is the C++ call,
// so the ratio is the C interface's cost over it. Each C result is released as a caller must:
// a block with quorvane_free, which wipes it; the room of a `_to` form, which the caller owns as
// it owns the C++ call's string, as it is. The block form has a second floor, the C++ call with
// its result wiped as quorvane_free wipes a block ("c++,wiped").
using CTextCall = int (*)(const char*, std::size_t, char**, std::size_t*);
using CToCall = int (*)(const char*, std::size_t, const quorvane_result_storage*);
using CppTextCall = std::optional<std::string> (*)(std::string_view);
using Input = const std::string& (*)(std::size_t);

void registerCppFloors(const std::string& name, Input input, CppTextCall cppCall, bool wiped) {
  registerFloor(name, "c++", kMiB, [input, cppCall]() -> Call {
    const std::string* t = &input(kMiB);
    return [t, cppCall] { return sizeOf(cppCall(*t)); };
  });
  if (!wiped) return;
  registerFloor(name, "c++,wiped", kMiB, [input, cppCall]() -> Call {
    const std::string* t = &input(kMiB);
    return [t, cppCall] {
      std::optional<std::string> result = cppCall(*t);
      if (result) quorvane::platform::wipeBytes(result->data(), result->size());
      return sizeOf(result);
    };
  });
}

void registerCBeside(const std::string& name, Input input, CTextCall cCall, CppTextCall cppCall) {
  registerOp(
      name, kMiB, [input] { return input(kMiB).size(); },
      [input, cCall]() -> Call {
        const std::string* t = &input(kMiB);
        return [t, cCall] {
          char* out = nullptr;
          std::size_t length = 0;
          const int failed = cCall(t->data(), t->size(), &out, &length);
          quorvane_free(out);
          return failed == 0 ? length : 0;
        };
      });
  registerCppFloors(name, input, cppCall, true);
}

// Room is a `_to` caller's storage: operator new's block, as a std::string's would be.
struct Room {
  char* bytes = nullptr;
  std::size_t length = 0;

  static char* allocate(void* context, std::size_t n) {
    auto* room = static_cast<Room*>(context);
    room->bytes = static_cast<char*>(::operator new(n, std::nothrow));
    room->length = n;
    return room->bytes;
  }
};

void registerCToBeside(const std::string& name, Input input, CToCall cCall, CppTextCall cppCall) {
  registerOp(
      name, kMiB, [input] { return input(kMiB).size(); },
      [input, cCall]() -> Call {
        const std::string* t = &input(kMiB);
        return [t, cCall] {
          Room room;
          const quorvane_result_storage storage{Room::allocate, &room};
          const int failed = cCall(t->data(), t->size(), &storage);
          ::operator delete(room.bytes);
          return failed == 0 ? room.length : 0;
        };
      });
  registerCppFloors(name, input, cppCall, false);
}

void registerCInterface() {
  registerCBeside("otpEncodeC", text, quorvane_otp_encode, Quorvane::otpEncode);
  registerCBeside("otpDecodeC", envelope, quorvane_otp_decode, Quorvane::otpDecode);
  registerCToBeside("otpEncodeCTo", text, quorvane_otp_encode_to, Quorvane::otpEncode);
  registerCToBeside("otpDecodeCTo", envelope, quorvane_otp_decode_to, Quorvane::otpDecode);
}

// decodedResult allocates a result of `size` bytes as the library's decoder does, uninitialised,
// lets `write` fill it and wipes it before it is freed, as the library wipes every decoded
// buffer: the work that any decoder returning secret bytes has besides decoding.
template <class Write>
std::size_t decodedResult(std::size_t size, const Write& write) {
  const std::unique_ptr<std::uint8_t[]> out(new std::uint8_t[size]);
  const std::size_t written = write(out.get());
  benchmark::DoNotOptimize(out.get());
  std::memset(out.get(), 0, size);
  benchmark::ClobberMemory();
  return written;
}

// The library's codecs against the table codec (and OpenSSL's, where it has one), at the byte
// counts the envelopes code and at the sizes of the codec's own targets, and against memcpy of
// the same bytes into a result allocated as the library's is (a text zero-filled, as a
// std::string is; decoded bytes uninitialised and wiped when released): the memory's own speed.
void registerCodecs() {
  for (const std::size_t n :
       {std::size_t{16}, std::size_t{32}, std::size_t{64}, std::size_t{1024}, std::size_t{2048},
        std::size_t{8192}, std::size_t{65536}, std::size_t{131072}, kMiB, 2 * kMiB, 32 * kMiB}) {
    const auto raw = [n] { return text(n); };
    Paired& encode = entry("codec:base64Encode", n);
    encode.inputBytes = [n] { return n; };
    encode.op = [raw]() -> Call {
      auto in = std::make_shared<std::string>(raw());
      return [in] { return quorvane::platform::base64Encode(*in).size(); };
    };
    Paired& decode = entry("codec:base64Decode", n);
    decode.inputBytes = [n] { return (n + 2) / 3 * 4; };
    decode.op = [raw]() -> Call {
      auto in = std::make_shared<std::string>(
          floors::base64Text(Codec::kTable, bytes(raw()), raw().size()));
      return [in] { return quorvane::platform::base64Decode(*in)->size(); };
    };
    encode.floors.emplace_back("memcpy", [raw]() -> Call {
      auto in = std::make_shared<std::string>(raw());
      return [in] {
        std::string out((in->size() + 2) / 3 * 4, '\0');
        std::memcpy(out.data(), in->data(), in->size());
        benchmark::DoNotOptimize(out.data());
        return out.size();
      };
    });
    decode.floors.emplace_back("memcpy", [raw]() -> Call {
      auto in = std::make_shared<std::string>(
          floors::base64Text(Codec::kTable, bytes(raw()), raw().size()));
      return [in, n = raw().size()] {
        return decodedResult(n, [&](std::uint8_t* out) {
          std::memcpy(out, in->data(), n);
          return n;
        });
      };
    });
    for (const Codec codec : kCodecs) {
      encode.floors.emplace_back(floors::name(codec), [raw, codec]() -> Call {
        auto in = std::make_shared<std::string>(raw());
        return [in, codec] { return floors::base64Text(codec, bytes(*in), in->size()).size(); };
      });
      decode.floors.emplace_back(floors::name(codec), [raw, codec]() -> Call {
        auto in = std::make_shared<std::string>(
            floors::base64Text(Codec::kTable, bytes(raw()), raw().size()));
        return [in, codec] {
          // The result the library returns is allocated and wiped too.
          return decodedResult(in->size() / 4 * 3, [&](std::uint8_t* out) {
            return floors::base64Decode(codec, in->data(), in->size(), out);
          });
        };
      });
    }
  }
  Paired& hex = entry("codec:hexEncode", 32);
  hex.inputBytes = [] { return std::size_t{32}; };
  hex.op = []() -> Call {
    // The input is looked up before the timing, as the table floor's is.
    auto in = std::make_shared<std::string>(text(32));
    return [in] { return quorvane::credentials::hexEncode(std::string_view(*in)).size(); };
  };
  hex.floors.emplace_back("table", []() -> Call {
    auto in = std::make_shared<std::string>(text(32));
    return [in] { return floors::hexText(bytes(*in), in->size()).size(); };
  });
}

// The pad sources compared, so the table shows which secure fill is fastest at which size.
void registerFills() {
  using FillFunction = void (*)(std::uint8_t*, std::size_t) noexcept;
  const std::pair<const char*, FillFunction> sources[] = {
      {"getrandom", floors::fillGetrandom},
      {"RAND_priv_bytes", floors::fillRandPrivBytes},
      {"aes-256-ctr", floors::fillAesCtr}};
  for (const std::size_t n : {std::size_t{32}, std::size_t{64}, std::size_t{128}, std::size_t{256},
                              std::size_t{4096}, kMiB, 16 * kMiB}) {
    for (const auto& [name, function] : sources) {
      benchmark::RegisterBenchmark(
          ("fill:" + std::string(name) + "/" + std::to_string(n)).c_str(),
          [n, function = function](benchmark::State& s) {
            std::vector<std::uint8_t> buffer(n);
            for (auto _ : s) {
              function(buffer.data(), n);
              benchmark::DoNotOptimize(buffer.data());
            }
            s.SetBytesProcessed(static_cast<std::int64_t>(s.iterations() * n));
          });
    }
  }
}

void registerThreads() {
  const unsigned cores = std::max(1U, std::thread::hardware_concurrency());
  auto* hash =
      benchmark::RegisterBenchmark("threads:computeClientHash/97", [](benchmark::State& s) {
        const std::string& sl = salt();
        for (auto _ : s)
          benchmark::DoNotOptimize(Quorvane::computeClientHash(kEmail, kPassword, sl));
        s.SetItemsProcessed(s.iterations());
      });
  auto* decode = benchmark::RegisterBenchmark("threads:otpDecode/1024", [](benchmark::State& s) {
    const std::string& e = envelope(1024);
    for (auto _ : s) benchmark::DoNotOptimize(Quorvane::otpDecode(e));
    s.SetItemsProcessed(s.iterations());
  });
  auto* keyed = benchmark::RegisterBenchmark("threads:decodeSeedKeyed/16", [](benchmark::State& s) {
    const std::string& seed = keyedSeed(16);
    const std::string& key = keyText();
    for (auto _ : s) benchmark::DoNotOptimize(Quorvane::decodeSeed(seed, key));
    s.SetItemsProcessed(s.iterations());
  });
  for (auto* b : {hash, decode, keyed}) {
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
  benchmark::AddCustomContext(
      "base64_path", quorvane::platform::base64PathName(
                         quorvane::platform::base64PathOf(quorvane::platform::base64Dispatched())));
  registerSmallOps();
  for (const std::size_t n : kSizes) registerEnvelopeOps(n);
  for (const std::size_t n : kSizes) registerSeedOps(n);
  registerBareFloors();
  registerCInterface();
  registerCodecs();
  registerPairs();
  registerFills();
  registerThreads();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
