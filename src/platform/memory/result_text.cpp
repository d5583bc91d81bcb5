#include "platform/memory/result_text.hpp"

#include <new>

namespace quorvane::platform {

#if defined(__cpp_lib_string_resize_and_overwrite)

void resizeUninitialized(std::string& text, std::size_t n) {
  // The length is the one asked for, not the one handed to the operation: when it reallocates,
  // libstdc++ 12.2 hands the operation the grown capacity instead.
  text.resize_and_overwrite(n, [n](char*, std::size_t) noexcept { return n; });
}

#else

void resizeUninitialized(std::string& text, std::size_t n) {
  text.resize(n);
}

#endif

char* StringResult::allocate(std::size_t n) noexcept {
  try {
    resizeUninitialized(text_, n);
  } catch (...) {
    return nullptr;
  }
  return text_.data();
}

}  // namespace quorvane::platform
