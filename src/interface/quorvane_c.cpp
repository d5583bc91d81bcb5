// The C interface: each function turns its pointer-and-length arguments into views, calls the
// operation of the same name with the block the caller will receive as the place for its
// result, and hands that block over; each `_to` form gives the operation the room its caller's
// storage allocates instead. No operation's logic lives here.
#include "quorvane/quorvane.h"

#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "interface/operations.hpp"
#include "platform/diagnostic.hpp"
#include "platform/result_text.hpp"
#include "platform/secret.hpp"

namespace {

namespace operations = quorvane::interface;
using quorvane::platform::ResultText;

// A result buffer starts with a header of two words: a check value and the text's length. The
// check value ties the header to the block's address and length, so that quorvane_free can
// recognise a pointer it did not hand out, or one it already released (its header is wiped),
// before it wipes anything. The header's size keeps the text maximally aligned.
constexpr std::size_t kHeaderSize = alignof(std::max_align_t) > 2 * sizeof(std::size_t)
                                        ? alignof(std::max_align_t)
                                        : 2 * sizeof(std::size_t);

// Every text handed out is shorter than kLengthLimit, so that its block, kHeaderSize + length +
// 1 bytes, has a size that does not wrap; quorvane_free refuses a header that claims more.
constexpr std::size_t kLengthLimit = SIZE_MAX - kHeaderSize - 1;

// drawProcessKey returns a value from the OS's random source, or, should it fail, a fixed one,
// with which the check still catches mistakes. Eight bytes come whole once the source is
// ready; waiting for it may be interrupted.
std::uint64_t drawProcessKey() noexcept {
  std::uint64_t key = 0;
  for (;;) {
    const ssize_t got = getrandom(&key, sizeof key, 0);
    if (got == static_cast<ssize_t>(sizeof key)) return key;
    if (got >= 0 || errno != EINTR) return 0x5175'6f72'7661'6e65ULL;
  }
}

// processKey is mixed into every check value, so that a header written by the formula alone
// does not pass. It is drawn once and never changes: a buffer handed out before a fork is
// freed in the child as in the parent. Asked for here, it is drawn while the library loads;
// a call from another load-time initialiser that comes first draws it then.
std::uint64_t processKey() noexcept {
  static const std::uint64_t key = drawProcessKey();
  return key;
}
[[maybe_unused]] const std::uint64_t kKeyDrawnAtLoad = processKey();

// checkValue mixes a block's address and length with the process's key into one word; no
// buffer the library made has a header that fails it, and a stray or wiped header passes by
// chance only.
std::size_t checkValue(const unsigned char* block, std::size_t length) noexcept {
  std::uint64_t v = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(block)) ^
                    (static_cast<std::uint64_t>(length) << 1) ^ processKey();
  v ^= v >> 33;
  v *= 0xff51'afd7'ed55'8ccdULL;
  v ^= v >> 33;
  return static_cast<std::size_t>(v | 1U);  // never 0, the value of a wiped header
}

[[noreturn]] void refuseFree() noexcept {
  static constexpr char kLine[] =
      "quorvane_free: not a buffer from this library, or one already freed\n";
  const ssize_t ignored = ::write(STDERR_FILENO, kLine, sizeof kLine - 1);
  static_cast<void>(ignored);
  std::abort();
}

// text views a C argument; a NULL pointer is the empty text only with length 0.
std::optional<std::string_view> text(const char* data, std::size_t length) noexcept {
  if (data == nullptr) {
    if (length != 0) return std::nullopt;
    return std::string_view();
  }
  return std::string_view(data, length);
}

// BlockResult writes a result straight into the block the caller receives: a header, the
// text, a NUL. The operation asks for the block once it knows the result's length and writes
// the text; deliver then writes the header and the NUL and hands the block over. A block not
// handed over (the operation failed, halfway or not, or `out` is NULL) is wiped and released.
class BlockResult final : public quorvane::platform::ResultText {
 public:
  BlockResult() noexcept = default;
  ~BlockResult() { release(); }

  char* allocate(std::size_t n) noexcept override {
    if (block_ != nullptr || n >= kLengthLimit) return nullptr;
    // From operator new, like every other block of the library, so that the same allocation
    // checks and failure handling see it.
    block_ = static_cast<unsigned char*>(::operator new(kHeaderSize + n + 1, std::nothrow));
    if (block_ == nullptr) return nullptr;
    length_ = n;
    return reinterpret_cast<char*>(block_ + kHeaderSize);
  }

  // deliver hands the result over when the operation `made` it, and returns 0; otherwise it
  // returns 1 with `*out` NULL and `*out_len` 0.
  int deliver(bool made, char** out, std::size_t* out_len) noexcept {
    if (out != nullptr) *out = nullptr;
    if (out_len != nullptr) *out_len = 0;
    if (!made || block_ == nullptr || out == nullptr) {
      release();
      return 1;
    }
    const std::size_t check = checkValue(block_, length_);
    std::memcpy(block_, &check, sizeof check);
    std::memcpy(block_ + sizeof check, &length_, sizeof length_);
    char* const buffer = reinterpret_cast<char*>(block_ + kHeaderSize);
    buffer[length_] = '\0';
    *out = buffer;
    if (out_len != nullptr) *out_len = length_;
    block_ = nullptr;
    return 0;
  }

 private:
  void release() noexcept {
    if (block_ == nullptr) return;
    // A raw block, which no wiping type owns: whatever the operation wrote is wiped here.
    quorvane::platform::wipeBytes(block_, kHeaderSize + length_ + 1);
    ::operator delete(block_);
    block_ = nullptr;
  }

  unsigned char* block_ = nullptr;
  std::size_t length_ = 0;
};

// absent reports an absent result: `*out` NULL, `*out_len` 0, and 1.
int absent(char** out, std::size_t* out_len) noexcept {
  return BlockResult().deliver(false, out, out_len);
}

// StorageResult writes a result straight into the room the caller's storage gives. The caller
// owns that room whatever happens; the library only wipes what it wrote there when the call
// does not deliver (the operation failed, halfway or not), so that the caller releases zeros.
class StorageResult final : public quorvane::platform::ResultText {
 public:
  explicit StorageResult(const quorvane_result_storage* storage) noexcept : storage_(storage) {}
  ~StorageResult() {
    if (!delivered_ && room_ != nullptr) quorvane::platform::wipeBytes(room_, length_);
  }

  // usable tells whether there is storage to ask; without it the result is absent.
  [[nodiscard]] bool usable() const noexcept {
    return storage_ != nullptr && storage_->allocate != nullptr;
  }

  // Asked only through `into`, which has checked that the storage is usable.
  char* allocate(std::size_t n) noexcept override {
    if (asked_) return nullptr;
    asked_ = true;
    room_ = storage_->allocate(storage_->context, n);
    if (room_ != nullptr) length_ = n;
    return room_;
  }

  // deliver returns 0 when the operation `made` the result in the caller's room, and 1 (with
  // the room wiped) otherwise.
  int deliver(bool made) noexcept {
    delivered_ = made && room_ != nullptr;
    return delivered_ ? 0 : 1;
  }

 private:
  const quorvane_result_storage* storage_;
  char* room_ = nullptr;
  std::size_t length_ = 0;
  bool asked_ = false;
  bool delivered_ = false;
};

// into runs `operation` (bool(ResultText&)) into the caller's storage: 0 when it wrote its
// result there, 1 otherwise.
template <class Operation>
int into(const quorvane_result_storage* storage, Operation&& operation) noexcept {
  StorageResult result(storage);
  if (!result.usable()) return 1;
  return result.deliver(std::forward<Operation>(operation)(result));
}

// withSink runs `call` (int()) with its diagnostic line taken, and hands the line to `sink` once
// the call has returned and released all it held, and the capture has gone: a sink that calls
// the library again is a caller like any other.
template <class Call>
int withSink(const quorvane_diagnostic_sink* sink, Call&& call) noexcept {
  char line[64];
  std::size_t length = 0;
  int status = 1;
  {
    const quorvane::platform::DiagnosticCapture capture;
    status = std::forward<Call>(call)();
    const std::string_view taken = capture.line();
    length = taken.size() <= sizeof line ? taken.size() : 0;
    if (length != 0) std::memcpy(line, taken.data(), length);
  }
  if (length != 0 && sink != nullptr && sink->write != nullptr) {
    sink->write(sink->context, line, length);
  }
  return status;
}

}  // namespace

extern "C" {

void quorvane_free(char* buffer) noexcept {
  if (buffer == nullptr) return;
  unsigned char* block = reinterpret_cast<unsigned char*>(buffer) - kHeaderSize;
  std::size_t check = 0;
  std::size_t length = 0;
  std::memcpy(&check, block, sizeof check);
  std::memcpy(&length, block + sizeof check, sizeof length);
  // Nothing is wiped on a header that does not check: its length could be anything.
  if (check != checkValue(block, length) || length >= kLengthLimit) refuseFree();
  // A raw block handed across the C interface, which no wiping type can own.
  quorvane::platform::wipeBytes(block, kHeaderSize + length + 1);
  ::operator delete(block);
}

int quorvane_generate_random_aes_key_string(char** out, size_t* out_len) noexcept {
  BlockResult result;
  return result.deliver(operations::generateRandomAESKeyString(result), out, out_len);
}

int quorvane_generate_salt(char** out, size_t* out_len) noexcept {
  BlockResult result;
  return result.deliver(operations::generateSalt(result), out, out_len);
}

int quorvane_compute_client_hash(const char* email, size_t email_len, const char* password,
                                 size_t password_len, const char* salt, size_t salt_len, char** out,
                                 size_t* out_len) noexcept {
  const auto e = text(email, email_len);
  const auto p = text(password, password_len);
  const auto s = text(salt, salt_len);
  if (!e || !p || !s) return absent(out, out_len);
  BlockResult result;
  return result.deliver(operations::computeClientHash(*e, *p, *s, result), out, out_len);
}

int quorvane_otp_encode(const char* text_data, size_t text_len, char** out,
                        size_t* out_len) noexcept {
  const auto t = text(text_data, text_len);
  if (!t) return absent(out, out_len);
  BlockResult result;
  return result.deliver(operations::otpEncode(*t, result), out, out_len);
}

int quorvane_otp_decode(const char* envelope, size_t envelope_len, char** out,
                        size_t* out_len) noexcept {
  const auto t = text(envelope, envelope_len);
  if (!t) return absent(out, out_len);
  BlockResult result;
  return result.deliver(operations::otpDecode(*t, result), out, out_len);
}

int quorvane_encode_seed(const char* email, size_t email_len, const char* password,
                         size_t password_len, char** out, size_t* out_len) noexcept {
  const auto e = text(email, email_len);
  const auto p = text(password, password_len);
  if (!e || !p) return absent(out, out_len);
  BlockResult result;
  return result.deliver(operations::encodeSeed(*e, *p, result), out, out_len);
}

int quorvane_encode_seed_with_key(const char* email, size_t email_len, const char* password,
                                  size_t password_len, const char* hash_key, size_t hash_key_len,
                                  char** out, size_t* out_len) noexcept {
  const auto e = text(email, email_len);
  const auto p = text(password, password_len);
  const auto k = text(hash_key, hash_key_len);
  if (!e || !p || !k) return absent(out, out_len);
  BlockResult result;
  return result.deliver(operations::encodeSeed(*e, *p, *k, result), out, out_len);
}

int quorvane_decode_seed(const char* otp_key, size_t otp_key_len, char** out,
                         size_t* out_len) noexcept {
  const auto o = text(otp_key, otp_key_len);
  if (!o) return absent(out, out_len);
  BlockResult result;
  return result.deliver(operations::decodeSeed(*o, result), out, out_len);
}

int quorvane_decode_seed_with_key(const char* otp_key, size_t otp_key_len, const char* hash_key,
                                  size_t hash_key_len) noexcept {
  const auto o = text(otp_key, otp_key_len);
  const auto k = text(hash_key, hash_key_len);
  if (!o || !k) return 0;
  return operations::decodeSeed(*o, *k) ? 1 : 0;
}

int quorvane_compute_login_bearer_token(const char* user_id, size_t user_id_len,
                                        const char* client_hash, size_t client_hash_len, char** out,
                                        size_t* out_len) noexcept {
  const auto u = text(user_id, user_id_len);
  const auto h = text(client_hash, client_hash_len);
  if (!u || !h) return absent(out, out_len);
  BlockResult result;
  return result.deliver(operations::computeLoginBearerToken(*u, *h, result), out, out_len);
}

int quorvane_open_login_bearer_token(const char* token, size_t token_len, char** user_id,
                                     size_t* user_id_len, char** client_hash,
                                     size_t* client_hash_len) noexcept {
  const auto t = text(token, token_len);
  BlockResult id;
  BlockResult hash;
  const bool made = t && user_id != nullptr && client_hash != nullptr &&
                    operations::openLoginBearerToken(*t, id, hash);
  // Both blocks exist once the operation made them, so both are handed over or neither.
  if (id.deliver(made, user_id, user_id_len) != 0) {
    static_cast<void>(hash.deliver(false, client_hash, client_hash_len));
    return 1;
  }
  if (hash.deliver(true, client_hash, client_hash_len) != 0) {
    quorvane_free(*user_id);
    *user_id = nullptr;
    if (user_id_len != nullptr) *user_id_len = 0;
    return 1;
  }
  return 0;
}

int quorvane_generate_random_aes_key_string_to(const quorvane_result_storage* storage) noexcept {
  return into(storage, [](ResultText& out) { return operations::generateRandomAESKeyString(out); });
}

int quorvane_generate_salt_to(const quorvane_result_storage* storage) noexcept {
  return into(storage, [](ResultText& out) { return operations::generateSalt(out); });
}

int quorvane_compute_client_hash_to(const char* email, size_t email_len, const char* password,
                                    size_t password_len, const char* salt, size_t salt_len,
                                    const quorvane_result_storage* storage) noexcept {
  const auto e = text(email, email_len);
  const auto p = text(password, password_len);
  const auto s = text(salt, salt_len);
  if (!e || !p || !s) return 1;
  return into(storage,
              [&](ResultText& out) { return operations::computeClientHash(*e, *p, *s, out); });
}

int quorvane_otp_encode_to(const char* text_data, size_t text_len,
                           const quorvane_result_storage* storage) noexcept {
  const auto t = text(text_data, text_len);
  if (!t) return 1;
  return into(storage, [&](ResultText& out) { return operations::otpEncode(*t, out); });
}

int quorvane_otp_decode_to(const char* envelope, size_t envelope_len,
                           const quorvane_result_storage* storage) noexcept {
  const auto t = text(envelope, envelope_len);
  if (!t) return 1;
  return into(storage, [&](ResultText& out) { return operations::otpDecode(*t, out); });
}

int quorvane_encode_seed_to(const char* email, size_t email_len, const char* password,
                            size_t password_len, const quorvane_result_storage* storage) noexcept {
  const auto e = text(email, email_len);
  const auto p = text(password, password_len);
  if (!e || !p) return 1;
  return into(storage, [&](ResultText& out) { return operations::encodeSeed(*e, *p, out); });
}

int quorvane_encode_seed_with_key_to(const char* email, size_t email_len, const char* password,
                                     size_t password_len, const char* hash_key, size_t hash_key_len,
                                     const quorvane_result_storage* storage) noexcept {
  const auto e = text(email, email_len);
  const auto p = text(password, password_len);
  const auto k = text(hash_key, hash_key_len);
  if (!e || !p || !k) return 1;
  return into(storage, [&](ResultText& out) { return operations::encodeSeed(*e, *p, *k, out); });
}

int quorvane_decode_seed_to(const char* otp_key, size_t otp_key_len,
                            const quorvane_result_storage* storage) noexcept {
  const auto o = text(otp_key, otp_key_len);
  if (!o) return 1;
  return into(storage, [&](ResultText& out) { return operations::decodeSeed(*o, out); });
}

int quorvane_compute_login_bearer_token_to(const char* user_id, size_t user_id_len,
                                           const char* client_hash, size_t client_hash_len,
                                           const quorvane_result_storage* storage) noexcept {
  const auto u = text(user_id, user_id_len);
  const auto h = text(client_hash, client_hash_len);
  if (!u || !h) return 1;
  return into(storage,
              [&](ResultText& out) { return operations::computeLoginBearerToken(*u, *h, out); });
}

int quorvane_encode_seed_with_key_sink(const char* email, size_t email_len, const char* password,
                                       size_t password_len, const char* hash_key,
                                       size_t hash_key_len, const quorvane_result_storage* storage,
                                       const quorvane_diagnostic_sink* sink) noexcept {
  return withSink(sink, [&] {
    return quorvane_encode_seed_with_key_to(email, email_len, password, password_len, hash_key,
                                            hash_key_len, storage);
  });
}

int quorvane_decode_seed_with_key_sink(const char* otp_key, size_t otp_key_len,
                                       const char* hash_key, size_t hash_key_len,
                                       const quorvane_diagnostic_sink* sink) noexcept {
  return withSink(sink, [&] {
    return quorvane_decode_seed_with_key(otp_key, otp_key_len, hash_key, hash_key_len);
  });
}

}  // extern "C"
