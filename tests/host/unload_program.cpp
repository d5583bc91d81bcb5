// A host that loads the shared library as a plug-in and unloads it again, 2,000 times: each load
// makes the library's OpenSSL context, each unload must free it and everything made with it.
// Every cycle makes a keyed seed and a long pad on a thread of its own that ends before the
// unload (a thread that holds the library's per-thread contexts keeps it loaded until the thread
// ends), and checks that the library is really unloaded. The resident size after the first
// cycles and after the last must be close: the bytes in use in the C library's heap, which
// counts what is allocated and not freed exactly (the resident size also moves with the
// allocator's own choices). Exits 0 when all was as expected.
#include <dlfcn.h>
#include <malloc.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

namespace {

using KeyFunction = int (*)(char**, std::size_t*);
using EncodeSeedFunction = int (*)(const char*, std::size_t, const char*, std::size_t, const char*,
                                   std::size_t, char**, std::size_t*);
using OtpEncodeFunction = int (*)(const char*, std::size_t, char**, std::size_t*);
using FreeFunction = void (*)(char*);

// heapInUse is the number of bytes allocated from the C library's heap and not yet freed.
std::size_t heapInUse() {
  return mallinfo2().uordblks;
}

template <class Function>
Function symbol(void* library, const char* name) {
  return reinterpret_cast<Function>(dlsym(library, name));
}

// cycle loads the library, calls it on a thread of its own and unloads it; false on any failure.
bool cycle(const char* path) {
  void* const library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    std::fprintf(stderr, "dlopen: %s\n", dlerror());
    return false;
  }
  const auto key = symbol<KeyFunction>(library, "quorvane_generate_random_aes_key_string");
  const auto encodeSeed = symbol<EncodeSeedFunction>(library, "quorvane_encode_seed_with_key");
  const auto otpEncode = symbol<OtpEncodeFunction>(library, "quorvane_otp_encode");
  const auto release = symbol<FreeFunction>(library, "quorvane_free");
  bool ok = key != nullptr && encodeSeed != nullptr && otpEncode != nullptr && release != nullptr;
  if (ok) {
    std::thread([&] {
      const std::string text(1024, 't');  // a pad of a keystream
      char* keyText = nullptr;
      char* seed = nullptr;
      char* envelope = nullptr;
      std::size_t n = 0;
      ok = key(&keyText, &n) == 0 && encodeSeed("e", 1, "p", 1, keyText, n, &seed, &n) == 0 &&
           otpEncode(text.data(), text.size(), &envelope, &n) == 0;
      release(keyText);
      release(seed);
      release(envelope);
    }).join();
  }
  if (dlclose(library) != 0) return false;
  if (void* const still = dlopen(path, RTLD_NOW | RTLD_NOLOAD); still != nullptr) {
    std::fprintf(stderr, "the library stayed loaded after dlclose\n");
    dlclose(still);
    return false;
  }
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s LIBRARY\n", argv[0]);
    return 2;
  }
  constexpr int kSettle = 200;  // the allocator's and the dynamic linker's own first growth
  constexpr int kCycles = 2000;
  std::size_t settled = 0;
  for (int i = 0; i < kCycles; ++i) {
    if (!cycle(argv[1])) {
      std::fprintf(stderr, "cycle %d failed\n", i);
      return 1;
    }
    if (i + 1 == kSettle) settled = heapInUse();
  }
  const std::size_t now = heapInUse();
  const long grown = now > settled ? static_cast<long>(now - settled) : 0;
  std::printf("the heap in use grew by %ld bytes over %d cycles\n", grown, kCycles - kSettle);
  // OpenSSL itself keeps about 8 bytes of each library context made and freed, 14 KiB here; a
  // leak of even one cipher's objects per load would add over 100 KiB.
  return grown < 32 * 1024 ? 0 : 1;
}
