#include "platform/fault_injection.hpp"

namespace quorvane::testing {

RandomSource& randomSource() noexcept {
  thread_local RandomSource source;
  return source;
}

bool admitRandomDraw() noexcept {
  RandomSource& source = randomSource();
  // Counted before the failure check, so a refused draw still raises the count.
  ++source.draws;
  return !source.failing;
}

std::int32_t& forcedCipherStatus() noexcept {
  thread_local std::int32_t status = 0;
  return status;
}

short& forcedStdoutPollEvents() noexcept {
  thread_local short events = 0;
  return events;
}

int& forcedSendError() noexcept {
  thread_local int error = 0;
  return error;
}

}  // namespace quorvane::testing
