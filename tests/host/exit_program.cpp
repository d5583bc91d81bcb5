// The library called while the process ends. `atexit`: from a handler registered before the
// library is loaded (its load-time initialiser registers the crypto library's exit-time
// clean-up), which therefore runs after that clean-up. `thread-exit`: from thread-local
// destructors, of another thread and of the main thread at exit. The program exits 0 only when
// every call gave its expected result.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "all_ten.hpp"

namespace {

// Earlier holds a keyed seed made while the crypto library worked, and its key.
struct Earlier {
  std::string key, keyedSeed;
};

// earlier returns the one Earlier; constructed before the handler is registered, it is
// destroyed only after the handler has run.
Earlier& earlier() {
  static Earlier made;
  return made;
}

bool callAfterCryptoCleanUp = false;  // set by main for `atexit`

// verdict ends the process with a failure when `results` holds one; _exit because a failure
// found inside an exit handler or destructor cannot be returned from main.
void verdict(const char* where, const quorvane::host::TenResults& results) {
  if (results.failures.empty()) return;
  std::fprintf(stderr, "%s: %s\n", where, results.failures.c_str());
  std::fflush(stderr);
  _exit(1);
}

void afterCryptoCleanUp() {
  if (!callAfterCryptoCleanUp) return;
  verdict("atexit handler", quorvane::host::runAllTen(false, earlier().keyedSeed, earlier().key));
}

// AtThreadEnd runs all ten when its thread's thread-local objects are destroyed.
struct AtThreadEnd {
  const char* where;
  ~AtThreadEnd() { verdict(where, quorvane::host::runAllTen(true)); }
};

// Registered before the library's initialiser runs: the program links the library statically,
// and a constructor with a priority runs before every one without.
__attribute__((constructor(101))) void registerBeforeTheLibrary() {
  static_cast<void>(earlier());
  if (std::atexit(afterCryptoCleanUp) != 0) _exit(2);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "atexit") {
    callAfterCryptoCleanUp = true;
  } else if (mode != "thread-exit") {
    std::fprintf(stderr, "usage: %s atexit|thread-exit\n", argv[0]);
    return 2;
  }
  // The library's first call.
  earlier().key = Quorvane::generateRandomAESKeyString().value_or("");
  earlier().keyedSeed = Quorvane::encodeSeed("e", "p", earlier().key).value_or("");
  verdict("main", quorvane::host::runAllTen(true));
  if (mode == "thread-exit") {
    std::thread([] { thread_local AtThreadEnd atEnd{"thread-local destructor"}; }).join();
    thread_local AtThreadEnd atMainEnd{"main thread's thread-local destructor at exit"};
  }
  return 0;
}
