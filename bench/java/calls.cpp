// The C++ side of the JVM benchmark (run.sh): each operation through the C++ API with the
// arguments Calls.java gives the Java package, named as there. Built against the installed
// library (pkg-config) by run.sh.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <string>

#include <quorvane/quorvane.hpp>

namespace {

const std::string kEmail = "Ada.Lovelace@Example.com";
const std::string kPassword = "correct horse battery staple";
const std::string kSalt(64, '5');
const std::string kText = "sixteen bytes!!!";
const std::string kKibText(std::size_t{1} << 10, 'x');
const std::string kMibText(std::size_t{1} << 20, 'x');
const std::string kKey = *Quorvane::generateRandomAESKeyString();

template <typename Call>
void run(benchmark::State& state, Call call) {
  for (auto _ : state) benchmark::DoNotOptimize(call());
}

void generateRandomAESKeyString(benchmark::State& s) {
  run(s, [] { return Quorvane::generateRandomAESKeyString(); });
}
void generateSalt(benchmark::State& s) {
  run(s, [] { return Quorvane::generateSalt(); });
}
void computeClientHash(benchmark::State& s) {
  run(s, [] { return Quorvane::computeClientHash(kEmail, kPassword, kSalt); });
}
void otpEncode(benchmark::State& s, const std::string& text) {
  run(s, [&] { return Quorvane::otpEncode(text); });
}
void otpDecode(benchmark::State& s, const std::string& text) {
  const std::string envelope = *Quorvane::otpEncode(text);
  run(s, [&] { return Quorvane::otpDecode(envelope); });
}
void encodeSeed(benchmark::State& s) {
  run(s, [] { return Quorvane::encodeSeed(kEmail, kPassword); });
}
void encodeSeedKeyed(benchmark::State& s) {
  run(s, [] { return Quorvane::encodeSeed(kEmail, kPassword, kKey); });
}
void decodeSeed(benchmark::State& s) {
  const std::string seed = *Quorvane::encodeSeed(kEmail, kPassword);
  run(s, [&] { return Quorvane::decodeSeed(seed); });
}
void decodeSeedKeyed(benchmark::State& s) {
  const std::string seed = *Quorvane::encodeSeed(kEmail, kPassword, kKey);
  run(s, [&] { return Quorvane::decodeSeed(seed, kKey); });
}
void computeLoginBearerToken(benchmark::State& s) {
  const std::string hash = *Quorvane::computeClientHash(kEmail, kPassword, kSalt);
  run(s, [&] { return Quorvane::computeLoginBearerToken("42", hash); });
}
void openLoginBearerToken(benchmark::State& s) {
  const std::string hash = *Quorvane::computeClientHash(kEmail, kPassword, kSalt);
  const std::string token = *Quorvane::computeLoginBearerToken("42", hash);
  run(s, [&] { return Quorvane::openLoginBearerToken(token); });
}

}  // namespace

BENCHMARK(generateRandomAESKeyString);
BENCHMARK(generateSalt);
BENCHMARK(computeClientHash);
BENCHMARK_CAPTURE(otpEncode, otpEncode, kText)->Name("otpEncode");
BENCHMARK_CAPTURE(otpDecode, otpDecode, kText)->Name("otpDecode");
BENCHMARK_CAPTURE(otpEncode, otpEncode1KiB, kKibText)->Name("otpEncode1KiB");
BENCHMARK_CAPTURE(otpDecode, otpDecode1KiB, kKibText)->Name("otpDecode1KiB");
BENCHMARK_CAPTURE(otpEncode, otpEncode1MiB, kMibText)->Name("otpEncode1MiB");
BENCHMARK_CAPTURE(otpDecode, otpDecode1MiB, kMibText)->Name("otpDecode1MiB");
BENCHMARK(encodeSeed);
BENCHMARK(encodeSeedKeyed);
BENCHMARK(decodeSeed);
BENCHMARK(decodeSeedKeyed);
BENCHMARK(computeLoginBearerToken);
BENCHMARK(openLoginBearerToken);
BENCHMARK_MAIN();
