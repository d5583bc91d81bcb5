// Every operation of the facade next to its floor: the raw primitives that the operation cannot
// avoid, called directly through OpenSSL libcrypto and through nettle, measured in the same run.
// bench/run_table.py turns the results into the table of ratios and targets.
//
// Names: "op:<operation>/<bytes>" (the operation, timed call by call alternately with each of its
// floors, whose means are counters "floor:<library>[+<fill>]"), "fill:<source>/<bytes>",
// "threads:<operation>/<bytes>/threads:<t>". <bytes> is the size of the varying argument: the
// text for the envelopes, the password for the seeds.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "floors.hpp"
#include "heap_counter.hpp"
#include "quorvane/quorvane.hpp"

namespace {

namespace floors = quorvane::bench::floors;
using floors::Fill;
using floors::Lib;

constexpr std::size_t kSizes[] = {16, 32, 1024, 4096, 65536, 1 << 20, 16 << 20};
constexpr Lib kLibs[] = {Lib::kOpenSsl, Lib::kNettle};
constexpr Fill kFills[] = {Fill::kGetrandom, Fill::kDrbg, Fill::kAesCtr};

const std::string kEmail = "Alice.Smith@Mail.com";  // 20 characters
const std::string kPassword = "Tr0ub4dor&3x";       // 12 characters
const std::string kUserId = "user-00012345678";     // 16 characters

// Inputs are made once, outside every timed loop, and shared by the op and its floors.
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
const std::string& keyBytes() {
  return cached("keybytes", [] {
    std::string bytes(48, '\0');
    auto* out = reinterpret_cast<std::uint8_t*>(bytes.data());
    bytes.resize(floors::base64Decode(Lib::kOpenSsl, keyText().data(), keyText().size(), out));
    return bytes;
  });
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

const std::uint8_t* bytes(const std::string& s) {
  return reinterpret_cast<const std::uint8_t*>(s.data());
}

// A Call makes one call of an operation or of a floor; a Maker prepares its inputs and scratch
// buffers (outside any timing) and returns it.
using Call = std::function<void()>;
using Maker = std::function<Call()>;

struct Paired {
  std::string name;
  std::size_t size = 0;
  std::size_t inputBytes = 0;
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
  registry().push_back(Paired{name, size, 0, nullptr, {}});
  return registry().back();
}

void registerOp(const std::string& name, std::size_t size, std::size_t inputBytes, Maker op) {
  Paired& p = entry(name, size);
  p.inputBytes = inputBytes;
  p.op = std::move(op);
}

void registerFloor(const std::string& name, const std::string& variant, std::size_t size,
                   Maker floor) {
  entry(name, size).floors.emplace_back(variant, std::move(floor));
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
  call();
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return std::max(0.0, seconds - clockCost());
}

// runPaired times the operation and each of its floors alternately, call by call, so that a slow
// moment of a shared machine falls on all of them alike. The benchmark's time is the operation's;
// the counters hold each floor's mean (floor:<variant>), the fastest floor (floor_ns) and the
// ratio. One call first runs under the counting allocator for the peak heap.
void runPaired(benchmark::State& state, const Paired& p) {
  const Call op = p.op();
  std::vector<Call> floorCalls;
  for (const auto& floor : p.floors) floorCalls.push_back(floor.second());
  {
    const quorvane::bench::HeapPeak heap;
    op();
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
  state.counters["input_bytes"] = static_cast<double>(p.inputBytes);
}

void registerPairs() {
  for (const Paired& p : registry()) {
    benchmark::RegisterBenchmark(("op:" + p.name + "/" + std::to_string(p.size)).c_str(),
                                 [&p](benchmark::State& state) { runPaired(state, p); })
        ->UseManualTime();
  }
}

std::string variant(Lib lib, Fill fill) {
  return std::string(floors::name(lib)) + "+" + floors::name(fill);
}

// The floor of an OTP envelope of n bytes: the pad fill and the Base64 text of pad and masked
// bytes, the result allocated as the operation's is.
std::string otpFloor(Lib lib, Fill fill, std::uint8_t* scratch, std::size_t n) {
  floors::fill(fill, scratch, n);
  return floors::base64Encode(lib, scratch, 2 * n);
}

using Bytes = std::vector<std::uint8_t>;

void registerSmallOps() {
  registerOp("generateRandomAESKeyString", 32, 0, [] {
    return [] { benchmark::DoNotOptimize(Quorvane::generateRandomAESKeyString()); };
  });
  registerOp("generateSalt", 32, 0,
             [] { return [] { benchmark::DoNotOptimize(Quorvane::generateSalt()); }; });
  for (const Lib lib : kLibs) {
    registerFloor("generateRandomAESKeyString", floors::name(lib), 32, [lib]() -> Call {
      return [lib] {
        std::uint8_t key[32];
        floors::fillGetrandom(key, sizeof key);
        benchmark::DoNotOptimize(floors::base64Encode(lib, key, sizeof key));
      };
    });
    registerFloor("generateSalt", floors::name(lib), 32, [lib]() -> Call {
      return [lib] {
        std::uint8_t raw[32];
        floors::fillGetrandom(raw, sizeof raw);
        benchmark::DoNotOptimize(floors::hexEncode(lib, raw, sizeof raw));
      };
    });
  }

  const std::size_t hashInput = kEmail.size() + 1 + kPassword.size() + salt().size();
  registerOp("computeClientHash", hashInput, hashInput, []() -> Call {
    const std::string* sl = &salt();
    return [sl] { benchmark::DoNotOptimize(Quorvane::computeClientHash(kEmail, kPassword, *sl)); };
  });
  for (const Lib lib : kLibs) {
    registerFloor("computeClientHash", floors::name(lib), hashInput, [lib]() -> Call {
      std::string lowered = kEmail;
      std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                     [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
      const std::string input = lowered + "_" + kPassword + salt();
      return [lib, input] {
        std::uint8_t digest[32];
        floors::sha256Chain(lib, bytes(input), input.size(), 8, digest);
        benchmark::DoNotOptimize(floors::hexEncode(lib, digest, sizeof digest));
      };
    });
  }

  const std::size_t tokenInput = kUserId.size() + 64;
  registerOp("computeLoginBearerToken", tokenInput, tokenInput, []() -> Call {
    const std::string* hash = &clientHash();
    return [hash] { benchmark::DoNotOptimize(Quorvane::computeLoginBearerToken(kUserId, *hash)); };
  });
  for (const Lib lib : kLibs) {
    for (const Fill fill : kFills) {
      registerFloor("computeLoginBearerToken", variant(lib, fill), tokenInput,
                    [lib, fill]() -> Call {
                      auto scratch = std::make_shared<Bytes>(1024);
                      return [lib, fill, scratch] {
                        const std::size_t outer = kUserId.size() + 1 + 172;
                        benchmark::DoNotOptimize(otpFloor(lib, fill, scratch->data(), 64));
                        benchmark::DoNotOptimize(otpFloor(lib, fill, scratch->data(), outer));
                      };
                    });
    }
  }
}

void registerEnvelopeOps(std::size_t n) {
  registerOp("otpEncode", n, n, [n]() -> Call {
    const std::string* t = &text(n);
    return [t] { benchmark::DoNotOptimize(Quorvane::otpEncode(*t)); };
  });
  registerOp("otpDecode", n, envelope(n).size(), [n]() -> Call {
    const std::string* e = &envelope(n);
    return [e] { benchmark::DoNotOptimize(Quorvane::otpDecode(*e)); };
  });
  for (const Lib lib : kLibs) {
    for (const Fill fill : kFills) {
      registerFloor("otpEncode", variant(lib, fill), n, [n, lib, fill]() -> Call {
        auto scratch = std::make_shared<Bytes>(2 * n);
        return [n, lib, fill, scratch] {
          benchmark::DoNotOptimize(otpFloor(lib, fill, scratch->data(), n));
        };
      });
    }
    registerFloor("otpDecode", floors::name(lib), n, [n, lib]() -> Call {
      const std::string* e = &envelope(n);
      auto scratch = std::make_shared<Bytes>(2 * n + 3);
      return [n, lib, e, scratch] {
        floors::base64Decode(lib, e->data(), e->size(), scratch->data());
        std::string result(n, '\0');
        floors::xorBytes(lib, scratch->data(), scratch->data() + n, n,
                         reinterpret_cast<std::uint8_t*>(result.data()));
        benchmark::DoNotOptimize(result);
      };
    });
  }
}

void registerSeedOps(std::size_t n) {
  const std::size_t input = kEmail.size() + n;
  registerOp("encodeSeed", n, input, [n]() -> Call {
    const std::string* password = &text(n);
    return [password] { benchmark::DoNotOptimize(Quorvane::encodeSeed(kEmail, *password)); };
  });
  registerOp("encodeSeedKeyed", n, input + keyText().size(), [n]() -> Call {
    const std::string* password = &text(n);
    const std::string* key = &keyText();
    return [password, key] {
      benchmark::DoNotOptimize(Quorvane::encodeSeed(kEmail, *password, *key));
    };
  });
  registerOp("decodeSeed", n, plainSeed(n).size(), [n]() -> Call {
    const std::string* seed = &plainSeed(n);
    return [seed] { benchmark::DoNotOptimize(Quorvane::decodeSeed(*seed)); };
  });
  registerOp("decodeSeedKeyed", n, keyedSeed(n).size() + keyText().size(), [n]() -> Call {
    const std::string* seed = &keyedSeed(n);
    const std::string* key = &keyText();
    return [seed, key] { benchmark::DoNotOptimize(Quorvane::decodeSeed(*seed, *key)); };
  });

  for (const Lib lib : kLibs) {
    for (const Fill fill : kFills) {
      // Plain: one digest of e-mail "_" password, its Base64, the OTP envelope of the seed text.
      registerFloor("encodeSeed", variant(lib, fill), n, [n, lib, fill]() -> Call {
        auto base = std::make_shared<std::string>(kEmail + "_" + text(n));
        const std::size_t seedText = base->size() + 1 + 44;
        auto scratch = std::make_shared<Bytes>(2 * seedText);
        return [lib, fill, base, seedText, scratch] {
          std::uint8_t digest[32];
          floors::sha256Chain(lib, bytes(*base), base->size(), 1, digest);
          benchmark::DoNotOptimize(floors::base64Encode(lib, digest, sizeof digest));
          benchmark::DoNotOptimize(otpFloor(lib, fill, scratch->data(), seedText));
        };
      });
      // Keyed: IV draw, AES-256-CBC, the AES envelope's Base64, the OTP envelope of that text.
      registerFloor("encodeSeedKeyed", variant(lib, fill), n, [n, lib, fill]() -> Call {
        auto seedText = std::make_shared<std::string>(kEmail + "_" + text(n) + ":" + keyText());
        auto sealed = std::make_shared<Bytes>(seedText->size() + 32);
        const std::size_t aesText = (16 + seedText->size() / 16 * 16 + 16 + 2) / 3 * 4;
        auto scratch = std::make_shared<Bytes>(2 * aesText);
        const auto* key = bytes(keyBytes());
        return [lib, fill, seedText, sealed, aesText, scratch, key] {
          floors::fillGetrandom(sealed->data(), 16);
          const std::size_t c = floors::aesCbcEncrypt(lib, key, sealed->data(), bytes(*seedText),
                                                      seedText->size(), sealed->data() + 16);
          benchmark::DoNotOptimize(floors::base64Encode(lib, sealed->data(), 16 + c));
          benchmark::DoNotOptimize(otpFloor(lib, fill, scratch->data(), aesText));
        };
      });
    }
    registerFloor("decodeSeed", floors::name(lib), n, [n, lib]() -> Call {
      const std::string* seed = &plainSeed(n);
      auto scratch = std::make_shared<Bytes>(seed->size());
      auto opened = std::make_shared<Bytes>(seed->size());
      return [lib, seed, scratch, opened] {
        const std::size_t l =
            floors::base64Decode(lib, seed->data(), seed->size(), scratch->data());
        floors::xorBytes(lib, scratch->data(), scratch->data() + l / 2, l / 2, opened->data());
        benchmark::DoNotOptimize(opened->data());
      };
    });
    registerFloor("decodeSeedKeyed", floors::name(lib), n, [n, lib]() -> Call {
      const std::string* seed = &keyedSeed(n);
      auto scratch = std::make_shared<Bytes>(seed->size());
      auto aesText = std::make_shared<std::vector<char>>(seed->size());
      auto sealed = std::make_shared<Bytes>(seed->size());
      auto plain = std::make_shared<Bytes>(seed->size());
      const auto* key = bytes(keyBytes());
      return [lib, seed, scratch, aesText, sealed, plain, key] {
        const std::size_t l =
            floors::base64Decode(lib, seed->data(), seed->size(), scratch->data());
        floors::xorBytes(lib, scratch->data(), scratch->data() + l / 2, l / 2,
                         reinterpret_cast<std::uint8_t*>(aesText->data()));
        const std::size_t e = floors::base64Decode(lib, aesText->data(), l / 2, sealed->data());
        benchmark::DoNotOptimize(floors::aesCbcDecrypt(lib, key, sealed->data(),
                                                       sealed->data() + 16, e - 16, plain->data()));
      };
    });
  }
}

// The pad sources compared, so the table shows which secure fill is fastest at which size.
void registerFills() {
  using FillFunction = void (*)(std::uint8_t*, std::size_t) noexcept;
  const std::pair<const char*, FillFunction> sources[] = {
      {"getrandom", floors::fillGetrandom},
      {"RAND_bytes", floors::fillRandBytes},
      {"RAND_priv_bytes", floors::fillRandPrivBytes},
      {"aes-256-ctr", floors::fillAesCtr}};
  for (const std::size_t n : {std::size_t{32}, std::size_t{64}, std::size_t{128}, std::size_t{256},
                              std::size_t{4096}, std::size_t{1} << 20, std::size_t{16} << 20}) {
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
  for (auto* b : {hash, decode}) {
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
  registerSmallOps();
  for (const std::size_t n : kSizes) registerEnvelopeOps(n);
  for (const std::size_t n : kSizes) registerSeedOps(n);
  registerPairs();
  registerFills();
  registerThreads();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
