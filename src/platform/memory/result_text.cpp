#include "platform/memory/result_text.hpp"

#include <new>

namespace quorvane::platform {

#if !defined(__cpp_lib_string_resize_and_overwrite) && defined(__GLIBCXX__) && \
    _GLIBCXX_USE_CXX11_ABI
namespace {

// Before C++23 the standard offers no way to lengthen a std::string without writing its new
// characters. libstdc++ does it with its private _M_set_length (the length and the terminating
// NUL, within the capacity), which an explicit instantiation may name: the language checks no
// access in the arguments of one. The friend below hands the member out.
using SetLength = void (std::string::*)(std::string::size_type);
struct SetLengthTag {};
SetLength setLengthMember(SetLengthTag) noexcept;

template <SetLength Member>
struct ExposeSetLength {
  friend SetLength setLengthMember(SetLengthTag) noexcept { return Member; }
};
template struct ExposeSetLength<&std::string::_M_set_length>;

}  // namespace

void resizeUninitialized(std::string& text, std::size_t n) {
  text.reserve(n);
  (text.*setLengthMember(SetLengthTag{}))(n);
}

#elif defined(__cpp_lib_string_resize_and_overwrite)

void resizeUninitialized(std::string& text, std::size_t n) {
  text.resize_and_overwrite(n, [](char*, std::size_t length) noexcept { return length; });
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
