// All ten operations once, with their results checked, for the programs that call the library
// from unusual places in a host process: a forked child, an exit handler, a thread's end.
#ifndef QUORVANE_TESTS_HOST_ALL_TEN_HPP
#define QUORVANE_TESTS_HOST_ALL_TEN_HPP

#include <optional>
#include <string>

#include "quorvane/quorvane.hpp"

namespace quorvane::host {

// TenResults holds what the ten calls drew, to compare across processes, and what went wrong.
struct TenResults {
  std::string failures;  // empty when every result was as expected
  std::string key, salt, shortEnvelope, longEnvelope, longSeed, token;
};

// runAllTen calls each of the ten operations and checks its result. With `cipher` false the
// crypto library is expected to be gone: the two keyed-seed operations must then give absent
// and false (`earlierKeyedSeed`, made under `earlierKey` while it worked, must not verify),
// and every other operation must still work.
inline TenResults runAllTen(bool cipher, const std::string& earlierKeyedSeed = "",
                            const std::string& earlierKey = "") {
  TenResults r;
  const auto check = [&](bool ok, const char* what) {
    if (!ok) r.failures += std::string(what) + "; ";
  };
  const std::string email = " J\xC3\x9CRGEN@Example.com\n";  // trimmed and lowercased by ICU
  const std::string shortText = "a text of thirty-two UTF-8 bytes";
  const std::string longText(300, 'z');       // a pad past the stack buffer of short pads
  const std::string longPassword(4096, 'w');  // a seed's pad of a keystream, too

  const auto key = Quorvane::generateRandomAESKeyString();
  check(key && key->size() == 44, "generateRandomAESKeyString");
  const auto salt = Quorvane::generateSalt();
  check(salt && salt->size() == 64, "generateSalt");
  const auto hash = Quorvane::computeClientHash(email, "pw", salt.value_or(""));
  check(hash && hash->size() == 64 && hash == Quorvane::computeClientHash(email, "pw", *salt),
        "computeClientHash");
  const auto shortEnvelope = Quorvane::otpEncode(shortText);
  const auto longEnvelope = Quorvane::otpEncode(longText);
  check(shortEnvelope && longEnvelope, "otpEncode");
  check(Quorvane::otpDecode(shortEnvelope.value_or("")) == shortText &&
            Quorvane::otpDecode(longEnvelope.value_or("")) == longText,
        "otpDecode");
  const auto plain = Quorvane::encodeSeed(email, "pw");
  check(plain.has_value(), "encodeSeed(email, password)");
  check(Quorvane::decodeSeed(plain.value_or("")).has_value(), "decodeSeed(otpKey)");
  const auto keyed = Quorvane::encodeSeed(email, "pw", key.value_or(""));
  check(keyed.has_value() == cipher, "encodeSeed(email, password, hashKey)");
  const bool verified = cipher ? Quorvane::decodeSeed(keyed.value_or(""), key.value_or(""))
                               : Quorvane::decodeSeed(earlierKeyedSeed, earlierKey);
  check(verified == cipher, "decodeSeed(otpKey, hashKey)");
  const auto longPlain = Quorvane::encodeSeed(email, longPassword);
  const auto longDigest = Quorvane::decodeSeed(longPlain.value_or(""));
  check(longDigest && longDigest->size() == 44, "encodeSeed(email, long password)");
  const auto longKeyed = Quorvane::encodeSeed(email, longPassword, key.value_or(""));
  check(longKeyed.has_value() == cipher &&
            (!cipher || Quorvane::decodeSeed(*longKeyed, key.value_or(""))),
        "encodeSeed(email, long password, hashKey)");
  const auto token = Quorvane::computeLoginBearerToken("user", hash.value_or(""));
  const auto tokenText = Quorvane::otpDecode(token.value_or(""));
  check(tokenText && tokenText->rfind("user:", 0) == 0, "computeLoginBearerToken");

  r.key = key.value_or("");
  r.salt = salt.value_or("");
  r.shortEnvelope = shortEnvelope.value_or("");
  r.longEnvelope = longEnvelope.value_or("");
  r.longSeed = longPlain.value_or("");
  r.token = token.value_or("");
  return r;
}

}  // namespace quorvane::host

#endif  // QUORVANE_TESTS_HOST_ALL_TEN_HPP
