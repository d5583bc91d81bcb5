#include "platform/fault_injection.hpp"

namespace quorvane::testing {

RandomSource& randomSource() noexcept {
  thread_local RandomSource source;
  return source;
}

bool admitRandomDraw() noexcept {
  RandomSource& source = randomSource();
  ++source.draws;
  return !source.failing;
}

std::int32_t& forcedCipherStatus() noexcept {
  thread_local std::int32_t status = 0;
  return status;
}

}  // namespace quorvane::testing
