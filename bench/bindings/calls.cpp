// The C++ side of the bindings' overhead benchmark: the same calls, with the same arguments, as
// calls.py and calls.js make, through the C++ API and through the C interface that the packages
// use. Built against the installed library (pkg-config) by run.sh.
#include <benchmark/benchmark.h>
#include <quorvane/quorvane.h>

#include <chrono>
#include <cstddef>
#include <new>
#include <optional>
#include <string>

#include <quorvane/quorvane.hpp>

namespace {

const std::string kEmail = "Ada.Lovelace@Example.com";
const std::string kPassword = "correct horse battery staple";
const std::string kSalt(64, '5');
const std::string kText = "sixteen bytes!!!";
// A long text, where the result's copies and wipes would show (1 MiB of ASCII).
const std::string kLongText(std::size_t{1} << 20, 'x');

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

void CppOtpEncode1MiB(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(Quorvane::otpEncode(kLongText));
}
void CppOtpDecode1MiB(benchmark::State& state) {
  const std::string envelope = *Quorvane::otpEncode(kLongText);
  for (auto _ : state) benchmark::DoNotOptimize(Quorvane::otpDecode(envelope));
}

// C: the interface the packages call, with its result buffer released as they release it.
void cOtpDecode(benchmark::State& state, const std::string& text) {
  const std::string envelope = *Quorvane::otpEncode(text);
  for (auto _ : state) {
    char* out = nullptr;
    std::size_t len = 0;
    benchmark::DoNotOptimize(quorvane_otp_decode(envelope.data(), envelope.size(), &out, &len));
    quorvane_free(out);
  }
}
void cOtpEncode(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    char* out = nullptr;
    std::size_t len = 0;
    benchmark::DoNotOptimize(quorvane_otp_encode(text.data(), text.size(), &out, &len));
    quorvane_free(out);
  }
}
void COtpDecode(benchmark::State& state) {
  cOtpDecode(state, kText);
}
void COtpEncode(benchmark::State& state) {
  cOtpEncode(state, kText);
}
void COtpEncode1MiB(benchmark::State& state) {
  cOtpEncode(state, kLongText);
}
void COtpDecode1MiB(benchmark::State& state) {
  cOtpDecode(state, kLongText);
}

// The C interface against the C++ call, timed call by call in turn, so that a busy moment of a
// shared machine falls on both: the counter c_over_cpp is the ratio of their total times.
template <class CCall, class CppCall>
void alternating(benchmark::State& state, CCall cCall, CppCall cppCall) {
  using Clock = std::chrono::steady_clock;
  std::chrono::duration<double> c{0};
  std::chrono::duration<double> cpp{0};
  for (auto _ : state) {
    const auto start = Clock::now();
    cCall();
    const auto middle = Clock::now();
    cppCall();
    const auto end = Clock::now();
    c += middle - start;
    cpp += end - middle;
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }
  state.counters["c_over_cpp"] = c.count() / cpp.count();
}
void CVsCppOtpEncode1MiB(benchmark::State& state) {
  alternating(
      state,
      [] {
        char* out = nullptr;
        benchmark::DoNotOptimize(
            quorvane_otp_encode(kLongText.data(), kLongText.size(), &out, nullptr));
        quorvane_free(out);
      },
      [] { benchmark::DoNotOptimize(Quorvane::otpEncode(kLongText)); });
}
// A `_to` caller's room: operator new's block, released unwiped as the C++ call's string is.
struct Room {
  char* bytes = nullptr;
  static char* allocate(void* context, std::size_t n) {
    return static_cast<Room*>(context)->bytes = static_cast<char*>(::operator new(n));
  }
};
void CToVsCppOtpEncode1MiB(benchmark::State& state) {
  alternating(
      state,
      [] {
        Room room;
        const quorvane_result_storage storage{Room::allocate, &room};
        benchmark::DoNotOptimize(
            quorvane_otp_encode_to(kLongText.data(), kLongText.size(), &storage));
        ::operator delete(room.bytes);
      },
      [] { benchmark::DoNotOptimize(Quorvane::otpEncode(kLongText)); });
}
void CToVsCppOtpDecode1MiB(benchmark::State& state) {
  const std::string envelope = *Quorvane::otpEncode(kLongText);
  alternating(
      state,
      [&] {
        Room room;
        const quorvane_result_storage storage{Room::allocate, &room};
        benchmark::DoNotOptimize(
            quorvane_otp_decode_to(envelope.data(), envelope.size(), &storage));
        ::operator delete(room.bytes);
      },
      [&] { benchmark::DoNotOptimize(Quorvane::otpDecode(envelope)); });
}
void CVsCppOtpDecode1MiB(benchmark::State& state) {
  const std::string envelope = *Quorvane::otpEncode(kLongText);
  alternating(
      state,
      [&] {
        char* out = nullptr;
        benchmark::DoNotOptimize(
            quorvane_otp_decode(envelope.data(), envelope.size(), &out, nullptr));
        quorvane_free(out);
      },
      [&] { benchmark::DoNotOptimize(Quorvane::otpDecode(envelope)); });
}

}  // namespace

BENCHMARK(CppOtpDecode);
BENCHMARK(COtpDecode);
BENCHMARK(CppOtpEncode);
BENCHMARK(COtpEncode);
BENCHMARK(CppOtpEncode1MiB);
BENCHMARK(COtpEncode1MiB);
BENCHMARK(CppOtpDecode1MiB);
BENCHMARK(COtpDecode1MiB);
BENCHMARK(CppComputeClientHash);
BENCHMARK(CppDecodeSeedKeyed);
BENCHMARK(CVsCppOtpEncode1MiB)->UseManualTime();
BENCHMARK(CVsCppOtpDecode1MiB)->UseManualTime();
BENCHMARK(CToVsCppOtpEncode1MiB)->UseManualTime();
BENCHMARK(CToVsCppOtpDecode1MiB)->UseManualTime();
BENCHMARK_MAIN();
