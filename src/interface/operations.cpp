// Each entry point goes straight to the code that does the work and turns an exception into
// `false`; a result written halfway stays with its owner, who wipes it.
#include "interface/operations.hpp"

#include "codecs/otp_envelope.hpp"
#include "credentials/client_hash.hpp"
#include "credentials/key_material.hpp"
#include "seeds/login_token.hpp"
#include "seeds/seed.hpp"

namespace quorvane::interface {
namespace {

// The operation runs inside the try, so an exception such as std::bad_alloc stops here; if it left
// one of the noexcept functions below, std::terminate would end the process. A caught exception
// and the operation's own `false` look the same to the caller.
template <class Operation>
bool falseOnThrow(Operation operation) noexcept {
  try {
    return operation();
  } catch (...) {
    return false;
  }
}

}  // namespace

bool generateRandomAESKeyString(ResultText& out) noexcept {
  return falseOnThrow([&] { return credentials::generateRandomAESKeyString(out); });
}

bool generateSalt(ResultText& out) noexcept {
  // The namespace qualifier is needed: a plain generateSalt(out) would find this function and
  // recurse without end.
  return falseOnThrow([&] { return credentials::generateSalt(out); });
}

bool computeClientHash(std::string_view email, std::string_view password, std::string_view salt,
                       ResultText& out) noexcept {
  return falseOnThrow([&] { return credentials::computeClientHash(email, password, salt, out); });
}

bool otpEncode(std::string_view text, ResultText& out) noexcept {
  return falseOnThrow([&] { return codecs::otpEncode(text, out); });
}

bool otpDecode(std::string_view text, ResultText& out) noexcept {
  // This calls otpDecodeText rather than the codec's otpDecode, which returns its own buffer that
  // would then have to be copied into `out`.
  return falseOnThrow([&] { return codecs::otpDecodeText(text, out); });
}

bool encodeSeed(std::string_view email, std::string_view password, ResultText& out) noexcept {
  return falseOnThrow([&] { return seeds::encodeSeed(email, password, out); });
}

bool encodeSeed(std::string_view email, std::string_view password, std::string_view hashKey,
                ResultText& out) noexcept {
  return falseOnThrow([&] { return seeds::encodeSeed(email, password, hashKey, out); });
}

bool decodeSeed(std::string_view otpKey, ResultText& out) noexcept {
  return falseOnThrow([&] { return seeds::decodeSeed(otpKey, out); });
}

bool computeLoginBearerToken(std::string_view userId, std::string_view clientHash,
                             ResultText& out) noexcept {
  return falseOnThrow([&] { return seeds::computeLoginBearerToken(userId, clientHash, out); });
}

bool openLoginBearerToken(std::string_view token, ResultText& userId,
                          ResultText& clientHash) noexcept {
  return falseOnThrow([&] { return seeds::openLoginBearerToken(token, userId, clientHash); });
}

// The type of the second argument picks the overload: a ResultText receives the opened text, a
// string_view asks for verification alone. `false` therefore covers both a seed that does not
// verify and a check that threw.
bool decodeSeed(std::string_view otpKey, std::string_view hashKey) noexcept {
  return falseOnThrow([&] { return seeds::decodeSeed(otpKey, hashKey); });
}

}  // namespace quorvane::interface
