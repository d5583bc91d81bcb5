// Where an operation writes its text result: straight into the storage its caller hands out
// (the C++ interface's std::string, the C interface's block), once, so that no result is made in
// one buffer and copied into another, and none is zero-filled before it is written.
#ifndef QUORVANE_PLATFORM_MEMORY_RESULT_TEXT_HPP
#define QUORVANE_PLATFORM_MEMORY_RESULT_TEXT_HPP

#include <cstddef>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "platform/memory/bytes.hpp"
#include "platform/memory/secret.hpp"

namespace quorvane::platform {

// ResultText is the storage of one text result. An operation asks for it once, with the
// result's exact length, and writes every one of its bytes before it reports success. The owner
// hands the text over only after that success; on every other path, a failure halfway through
// or an exception included, it wipes whatever was written before it releases the storage, so an
// operation that fails need not.
class ResultText {
 public:
  ResultText() noexcept = default;
  ResultText(const ResultText&) = delete;
  ResultText& operator=(const ResultText&) = delete;

  // allocate returns storage for the n bytes of the result, not yet written, or nullptr when
  // there is no memory for it or n is longer than the owner can hand out. Called at most once.
  [[nodiscard]] virtual char* allocate(std::size_t n) noexcept = 0;

  // assign allocates the result and copies `bytes` into it, for a short result made on the
  // stack first. False when allocate fails.
  [[nodiscard]] bool assign(ByteView bytes) noexcept {
    char* const out = allocate(bytes.size());
    if (out == nullptr) return false;
    if (!bytes.empty()) std::memcpy(out, bytes.data(), bytes.size());
    return true;
  }

 protected:
  ~ResultText() = default;
};

// resizeUninitialized sets the length of `text` to n, leaving the characters past its old
// length unwritten where the standard library has C++23's resize_and_overwrite, and
// zero-filling them elsewhere. May throw as std::string::resize.
void resizeUninitialized(std::string& text, std::size_t n);

// StringResult is a result in a std::string, the C++ interface's.
class StringResult final : public ResultText {
 public:
  StringResult() noexcept = default;
  ~StringResult() {
    // The caller's text type is not a wiping one: a result not handed over is wiped here.
    if (!handedOver_) wipeBytes(text_.data(), text_.size());
  }

  char* allocate(std::size_t n) noexcept override;

  // take hands the text over, once the operation has written it.
  [[nodiscard]] std::string take() noexcept {
    handedOver_ = true;
    return std::move(text_);
  }

 private:
  std::string text_;
  bool handedOver_ = false;
};

// resultString runs `operation` (bool(ResultText&)) into a std::string: the text it wrote, or
// absent when it reports failure. Exceptions pass through, with the text wiped.
template <class Operation>
[[nodiscard]] std::optional<std::string> resultString(Operation&& operation) {
  StringResult out;
  if (!std::forward<Operation>(operation)(static_cast<ResultText&>(out))) return std::nullopt;
  return out.take();
}

}  // namespace quorvane::platform

#endif  // QUORVANE_PLATFORM_MEMORY_RESULT_TEXT_HPP
