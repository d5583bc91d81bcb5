// The platform layer's fault seam: hooks in the OS random generator, the AES block operation and
// the diagnostic line's poll of and send to standard output, compiled only into the test-only build
// of the library (QUORVANE_FAULT_INJECTION), never into the shipped one. Each is per thread, so a
// test that forces a failure affects only its own calls.
#ifndef QUORVANE_PLATFORM_FAULT_INJECTION_HPP
#define QUORVANE_PLATFORM_FAULT_INJECTION_HPP

#include <cstdint>

namespace quorvane::testing {

// RandomSource is this thread's view of the OS random generator: whether each call of it fails
// (as getrandom failing with EIO), and how many calls were made.
struct RandomSource {
  bool failing = false;
  std::uint64_t draws = 0;
};

// randomSource returns this thread's RandomSource.
RandomSource& randomSource() noexcept;

// admitRandomDraw counts one call of the OS generator and returns false when it is to fail.
bool admitRandomDraw() noexcept;

// forcedCipherStatus is the status the AES block operation returns instead of running, when
// non-zero; the pad source's keystream then fails too.
std::int32_t& forcedCipherStatus() noexcept;

// forcedStdoutPollEvents is what the diagnostic line's poll of standard output reports, instead
// of polling, when non-zero: a test makes it report room that the descriptor no longer has, as
// when the reader goes between the poll and the write.
short& forcedStdoutPollEvents() noexcept;

// forcedSendError is the errno with which the diagnostic line's send to standard output fails,
// instead of sending, when non-zero: the errors a socket gives, on a descriptor of any kind.
int& forcedSendError() noexcept;

// ScopedFault sets one hook for the lifetime of the object.
template <class T>
class ScopedFault {
 public:
  ScopedFault(T& hook, T value) noexcept : hook_(hook), saved_(hook) { hook_ = value; }
  ~ScopedFault() { hook_ = saved_; }
  ScopedFault(const ScopedFault&) = delete;
  ScopedFault& operator=(const ScopedFault&) = delete;

 private:
  T& hook_;
  T saved_;
};

// FailingRandomSource makes this thread's OS random generator fail while it lives.
class FailingRandomSource : public ScopedFault<bool> {
 public:
  FailingRandomSource() noexcept : ScopedFault<bool>(randomSource().failing, true) {}
};

}  // namespace quorvane::testing

#endif  // QUORVANE_PLATFORM_FAULT_INJECTION_HPP
