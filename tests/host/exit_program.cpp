// The library called while the process ends. `atexit`: from a handler registered before the
// library's first call, which therefore runs after the crypto library's own exit-time
// clean-up. `thread-exit`: from thread-local destructors, of another thread and of the main
// thread at exit. The program exits 0 only when every call gave its expected result.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "all_ten.hpp"

namespace {

std::string earlierKey;
std::string earlierKeyedSeed;

// verdict ends the process with a failure when `results` holds one; _exit because a failure
// found inside an exit handler or destructor cannot be returned from main.
void verdict(const char* where, const quorvane::host::TenResults& results) {
  if (results.failures.empty()) return;
  std::fprintf(stderr, "%s: %s\n", where, results.failures.c_str());
  std::fflush(stderr);
  _exit(1);
}

void afterCryptoCleanUp() {
  verdict("atexit handler", quorvane::host::runAllTen(false, earlierKeyedSeed, earlierKey));
}

// AtThreadEnd runs all ten when its thread's thread-local objects are destroyed.
struct AtThreadEnd {
  const char* where;
  ~AtThreadEnd() { verdict(where, quorvane::host::runAllTen(true)); }
};

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "atexit") {
    if (std::atexit(afterCryptoCleanUp) != 0) return 2;
  } else if (mode != "thread-exit") {
    std::fprintf(stderr, "usage: %s atexit|thread-exit\n", argv[0]);
    return 2;
  }
  // The library's first call.
  earlierKey = Quorvane::generateRandomAESKeyString().value_or("");
  earlierKeyedSeed = Quorvane::encodeSeed("e", "p", earlierKey).value_or("");
  verdict("main", quorvane::host::runAllTen(true));
  if (mode == "thread-exit") {
    std::thread([] { thread_local AtThreadEnd atEnd{"thread-local destructor"}; }).join();
    thread_local AtThreadEnd atMainEnd{"main thread's thread-local destructor at exit"};
  }
  return 0;
}
