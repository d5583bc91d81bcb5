// The C++ side of the bindings' overhead benchmark: the same calls, with the same arguments, as
// calls.py and calls.js make, through the C++ API and through the C interface that the packages
// use. Built against the installed library (pkg-config) by run.sh.
#include <benchmark/benchmark.h>
#include <quorvane/quorvane.h>

#include <cstddef>
#include <optional>
#include <string>

#include <quorvane/quorvane.hpp>

namespace {

const std::string kEmail = "Ada.Lovelace@Example.com";
const std::string kPassword = "correct horse battery staple";
const std::string kSalt(64, '5');
const std::string kText = "sixteen bytes!!!";

// C++: each call returns a std::optional<std::string> that the loop drops.
void CppOtpDecode(benchmark::State& state) {
  const std::string envelope = *Quorvane::otpEncode(kText);
  for (auto _ : state) benchmark::DoNotOptimize(Quorvane::otpDecode(envelope));
}
void CppOtpEncode(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(Quorvane::otpEncode(kText));
}
void CppComputeClientHash(benchmark::State& state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(Quorvane::computeClientHash(kEmail, kPassword, kSalt));
}
void CppDecodeSeedKeyed(benchmark::State& state) {
  const std::string key = *Quorvane::generateRandomAESKeyString();
  const std::string seed = *Quorvane::encodeSeed(kEmail, kPassword, key);
  for (auto _ : state) benchmark::DoNotOptimize(Quorvane::decodeSeed(seed, key));
}

// C: the interface the packages call, with its result buffer released as they release it.
void COtpDecode(benchmark::State& state) {
  const std::string envelope = *Quorvane::otpEncode(kText);
  for (auto _ : state) {
    char* out = nullptr;
    std::size_t len = 0;
    benchmark::DoNotOptimize(quorvane_otp_decode(envelope.data(), envelope.size(), &out, &len));
    quorvane_free(out);
  }
}

}  // namespace

BENCHMARK(CppOtpDecode);
BENCHMARK(COtpDecode);
BENCHMARK(CppOtpEncode);
BENCHMARK(CppComputeClientHash);
BENCHMARK(CppDecodeSeedKeyed);
BENCHMARK_MAIN();
