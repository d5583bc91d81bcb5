// The facade: each operation writes its result straight into the std::string it returns,
// through the entry point the C interface shares, which turns every failure, an exception from
// an allocation included, into absence.
#include "quorvane/quorvane.hpp"

#include "interface/operations.hpp"
#include "platform/result_text.hpp"

// A const at namespace scope has internal linkage by default. This direct extern "C" form makes it
// external under its unmangled name; inside a braced extern "C" block it would need an `extern` of
// its own.
extern "C" const double QuorvaneVersionNumber = 1.0;
// "@(#)" is the marker that the `what` command searches a binary for, printing what follows up to
// the newline.
extern "C" const unsigned char QuorvaneVersionString[] =
    "@(#)PROGRAM:Quorvane  PROJECT:QuorvaneFramework-1\n";

using quorvane::platform::resultString;
using quorvane::platform::ResultText;
using quorvane::platform::StringResult;
namespace operations = quorvane::interface;

std::optional<std::string> Quorvane::generateRandomAESKeyString() noexcept {
  return resultString([](ResultText& out) { return operations::generateRandomAESKeyString(out); });
}

std::optional<std::string> Quorvane::generateSalt() noexcept {
  return resultString([](ResultText& out) { return operations::generateSalt(out); });
}

std::optional<std::string> Quorvane::computeClientHash(std::string_view email,
                                                       std::string_view password,
                                                       std::string_view salt) noexcept {
  // The views are captured by reference and their characters are not copied here, so the caller's
  // storage must stay alive and unchanged until the call returns.
  return resultString(
      [&](ResultText& out) { return operations::computeClientHash(email, password, salt, out); });
}

// The empty text is a success, not an absence: its envelope is the empty text, so the optional
// holds an empty string. Test the optional itself, not the string's length.
std::optional<std::string> Quorvane::otpEncode(std::string_view text) noexcept {
  return resultString([&](ResultText& out) { return operations::otpEncode(text, out); });
}

// Empty input does not make the round trip: otpEncode turns "" into "", but an envelope must
// decode to at least 2 bytes, so otpDecode of "" is absent.
std::optional<std::string> Quorvane::otpDecode(std::string_view text) noexcept {
  return resultString([&](ResultText& out) { return operations::otpDecode(text, out); });
}

std::optional<std::string> Quorvane::encodeSeed(std::string_view email,
                                                std::string_view password) noexcept {
  return resultString(
      [&](ResultText& out) { return operations::encodeSeed(email, password, out); });
}

std::optional<std::string> Quorvane::encodeSeed(std::string_view email, std::string_view password,
                                                std::string_view hashKey) noexcept {
  return resultString(
      [&](ResultText& out) { return operations::encodeSeed(email, password, hashKey, out); });
}

std::optional<std::string> Quorvane::decodeSeed(std::string_view otpKey) noexcept {
  return resultString([&](ResultText& out) { return operations::decodeSeed(otpKey, out); });
}

// There is no text to return, so this skips resultString and passes the verdict on; a failure
// inside the check reads as `false`, like a mismatch.
bool Quorvane::decodeSeed(std::string_view otpKey, std::string_view hashKey) noexcept {
  return operations::decodeSeed(otpKey, hashKey);
}

std::optional<std::string> Quorvane::computeLoginBearerToken(std::string_view userId,
                                                             std::string_view clientHash) noexcept {
  return resultString([&](ResultText& out) {
    return operations::computeLoginBearerToken(userId, clientHash, out);
  });
}

std::optional<LoginBearerToken> Quorvane::openLoginBearerToken(std::string_view token) noexcept {
  StringResult userId;
  StringResult clientHash;
  if (!operations::openLoginBearerToken(token, userId, clientHash)) return std::nullopt;
  return LoginBearerToken{userId.take(), clientHash.take()};
}
