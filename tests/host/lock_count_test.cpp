// The library's calls take no lock of the libraries above the C library that it uses (the
// crypto library, ICU, the C++ run-time): a lock another thread holds when the host forks stays
// held for good in the child, whose first call that needs it then never returns. This program
// defines the POSIX lock functions itself, so that every call of them from the library and from
// the libraries it links comes here first; each is counted while a call is measured and passed
// on to the C library's own. (The C library's own locks, those of malloc and stdio, are taken
// inside it and are fork-safe; they are not seen here.)
#include <dlfcn.h>
#include <openssl/evp.h>
#include <pthread.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "all_ten.hpp"
#include "support/sanitizers.hpp"

// A sanitizer's run-time intercepts these functions itself and must see every lock, so under a
// sanitizer the program defines none and its cases are skipped.
#ifndef QUORVANE_TEST_SANITIZER_ALLOCATOR
#define QUORVANE_COUNT_LOCKS 1
#endif

namespace {

std::atomic<bool> counting{false};
std::atomic<long> locksTaken{0};

#ifdef QUORVANE_COUNT_LOCKS
// real returns the C library's definition of `name`, found once.
template <class Function>
Function real(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

void count() {
  if (counting.load(std::memory_order_relaxed)) locksTaken.fetch_add(1, std::memory_order_relaxed);
}
#endif

}  // namespace

#ifdef QUORVANE_COUNT_LOCKS
// Each forwards to the C library's function of the same name and type.
#define QUORVANE_COUNTED_LOCK(name, type)                    \
  extern "C" int name(type* lock) {                          \
    static const auto forward = real<int (*)(type*)>(#name); \
    count();                                                 \
    return forward(lock);                                    \
  }
QUORVANE_COUNTED_LOCK(pthread_mutex_lock, pthread_mutex_t)
QUORVANE_COUNTED_LOCK(pthread_mutex_trylock, pthread_mutex_t)
QUORVANE_COUNTED_LOCK(pthread_rwlock_rdlock, pthread_rwlock_t)
QUORVANE_COUNTED_LOCK(pthread_rwlock_wrlock, pthread_rwlock_t)
QUORVANE_COUNTED_LOCK(pthread_rwlock_tryrdlock, pthread_rwlock_t)
QUORVANE_COUNTED_LOCK(pthread_rwlock_trywrlock, pthread_rwlock_t)
QUORVANE_COUNTED_LOCK(pthread_spin_lock, pthread_spinlock_t)
QUORVANE_COUNTED_LOCK(pthread_spin_trylock, pthread_spinlock_t)
#undef QUORVANE_COUNTED_LOCK
#endif

namespace quorvane::host {
namespace {

// locksOf runs `call` on a thread of its own, its first call into the library, and returns the
// locks it took.
long locksOf(const std::function<void()>& call) {
  long taken = 0;
  std::thread([&] {
    locksTaken = 0;
    counting = true;
    call();
    counting = false;
    taken = locksTaken.load();
  }).join();
  return taken;
}

class HostLocks : public ::testing::Test {
 protected:
  void SetUp() override {
#ifndef QUORVANE_COUNT_LOCKS
    GTEST_SKIP() << "a sanitizer's run-time intercepts the lock functions itself";
#endif
  }
};

// The counter sees the crypto library's locks: a fetch takes its algorithm store's.
TEST_F(HostLocks, TheCounterSeesTheCryptoLibrarysLocks) {
  EXPECT_GT(locksOf([] { EVP_CIPHER_free(EVP_CIPHER_fetch(nullptr, "AES-256-CTR", nullptr)); }), 0);
}

// Every operation, long pads (the keystream) and short ones, from a thread's first call on.
TEST_F(HostLocks, NoCallTakesALock) {
  const std::string key = Quorvane::generateRandomAESKeyString().value_or("");
  const std::string longText(64 * 1024, 't');
  const std::string keyed = Quorvane::encodeSeed("e", longText, key).value_or("");
  const std::vector<std::pair<const char*, std::function<void()>>> rows = {
      {"all ten, short and 300-byte texts", [] { runAllTen(true); }},
      {"otpEncode of 64 KiB", [&] { static_cast<void>(Quorvane::otpEncode(longText)); }},
      {"encodeSeed of 64 KiB", [&] { static_cast<void>(Quorvane::encodeSeed("e", longText)); }},
      {"keyed encodeSeed of 64 KiB",
       [&] { static_cast<void>(Quorvane::encodeSeed("e", longText, key)); }},
      {"keyed decodeSeed of 64 KiB", [&] { static_cast<void>(Quorvane::decodeSeed(keyed, key)); }},
  };
  for (const auto& [name, call] : rows) {
    EXPECT_EQ(locksOf(call), 0) << name;
  }
}

}  // namespace
}  // namespace quorvane::host
