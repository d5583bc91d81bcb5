// The facade: each operation goes straight to the code that does the work and turns every
// failure, an exception from an allocation included, into absence.
#include "quorvane/quorvane.hpp"

#include "codecs/otp_envelope.hpp"
#include "credentials/client_hash.hpp"
#include "credentials/key_material.hpp"
#include "seeds/login_token.hpp"
#include "seeds/seed.hpp"

extern "C" const double QuorvaneVersionNumber = 1.0;
extern "C" const unsigned char QuorvaneVersionString[] =
    "@(#)PROGRAM:Quorvane  PROJECT:QuorvaneFramework-1\n";

namespace {

template <class Result, class Operation>
Result absentOnThrow(Result absent, Operation operation) noexcept {
  try {
    return operation();
  } catch (...) {
    return absent;
  }
}

}  // namespace

std::optional<std::string> Quorvane::generateRandomAESKeyString() noexcept {
  return absentOnThrow<std::optional<std::string>>(
      std::nullopt, [] { return quorvane::credentials::generateRandomAESKeyString(); });
}

std::optional<std::string> Quorvane::generateSalt() noexcept {
  return absentOnThrow<std::optional<std::string>>(
      std::nullopt, [] { return quorvane::credentials::generateSalt(); });
}

std::optional<std::string> Quorvane::computeClientHash(std::string_view email,
                                                       std::string_view password,
                                                       std::string_view salt) noexcept {
  return absentOnThrow<std::optional<std::string>>(std::nullopt, [&] {
    return quorvane::credentials::computeClientHash(email, password, salt);
  });
}

std::optional<std::string> Quorvane::otpEncode(std::string_view text) noexcept {
  return absentOnThrow<std::optional<std::string>>(
      std::nullopt, [&] { return quorvane::codecs::otpEncode(text); });
}

std::optional<std::string> Quorvane::otpDecode(std::string_view text) noexcept {
  return absentOnThrow<std::optional<std::string>>(
      std::nullopt, [&] { return quorvane::codecs::otpDecodeText(text); });
}

std::optional<std::string> Quorvane::encodeSeed(std::string_view email,
                                                std::string_view password) noexcept {
  return absentOnThrow<std::optional<std::string>>(
      std::nullopt, [&] { return quorvane::seeds::encodeSeed(email, password); });
}

std::optional<std::string> Quorvane::encodeSeed(std::string_view email, std::string_view password,
                                                std::string_view hashKey) noexcept {
  return absentOnThrow<std::optional<std::string>>(
      std::nullopt, [&] { return quorvane::seeds::encodeSeed(email, password, hashKey); });
}

std::optional<std::string> Quorvane::decodeSeed(std::string_view otpKey) noexcept {
  return absentOnThrow<std::optional<std::string>>(
      std::nullopt, [&] { return quorvane::seeds::decodeSeed(otpKey); });
}

bool Quorvane::decodeSeed(std::string_view otpKey, std::string_view hashKey) noexcept {
  return absentOnThrow(false, [&] { return quorvane::seeds::decodeSeed(otpKey, hashKey); });
}

std::optional<std::string> Quorvane::computeLoginBearerToken(std::string_view userId,
                                                             std::string_view clientHash) noexcept {
  return absentOnThrow<std::optional<std::string>>(
      std::nullopt, [&] { return quorvane::seeds::computeLoginBearerToken(userId, clientHash); });
}
