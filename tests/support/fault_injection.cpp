/*
 * Keeps the forced statuses per thread, each zero until a test sets it through the returned
 * reference.
 */
#include "fault_injection.hpp"

namespace quorvane::testing {

std::int32_t& forcedPadStatus() noexcept {
  thread_local std::int32_t status = 0;
  return status;
}

std::int32_t& forcedCipherStatus() noexcept {
  thread_local std::int32_t status = 0;
  return status;
}

}  // namespace quorvane::testing
