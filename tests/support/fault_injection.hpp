// Hooks compiled into the test-only build of the library (QUORVANE_FAULT_INJECTION), never into
// the shipped one. Each is per thread, so a test that forces a failure affects only its own calls.
#ifndef QUORVANE_TESTS_FAULT_INJECTION_HPP
#define QUORVANE_TESTS_FAULT_INJECTION_HPP

#include <cstdint>

namespace quorvane::testing {

// forcedPadStatus is the status the pad source returns instead of drawing, when non-zero.
std::int32_t& forcedPadStatus() noexcept;

// forcedCipherStatus is the status the AES block operation returns instead of running, when
// non-zero.
std::int32_t& forcedCipherStatus() noexcept;

// ScopedFault sets one hook for the lifetime of the object.
class ScopedFault {
 public:
  ScopedFault(std::int32_t& hook, std::int32_t status) noexcept : hook_(hook), saved_(hook) {
    hook_ = status;
  }
  ~ScopedFault() { hook_ = saved_; }
  ScopedFault(const ScopedFault&) = delete;
  ScopedFault& operator=(const ScopedFault&) = delete;

 private:
  std::int32_t& hook_;
  std::int32_t saved_;
};

}  // namespace quorvane::testing

#endif  // QUORVANE_TESTS_FAULT_INJECTION_HPP
