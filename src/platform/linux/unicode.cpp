#include "platform/unicode.hpp"
#include "platform/compare.hpp"

#include <unicode/normalizer2.h>
#include <unicode/ustring.h>

#include <climits>
#include <optional>

#include "platform/text/utf8.hpp"

namespace quorvane::platform {
namespace {

bool fits(std::size_t n) noexcept {
  return n < static_cast<std::size_t>(INT32_MAX);
}

// toUnits converts valid UTF-8 to UTF-16.
std::optional<SecretUnits> toUnits(ByteView text) {
  if (!fits(text.size())) return std::nullopt;
  // UTF-8 never needs more UTF-16 units than it has bytes.
  SecretUnits units(text.size());
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = 0;
  u_strFromUTF8(units.data(), static_cast<int32_t>(units.size()), &length,
                reinterpret_cast<const char*>(text.data()), static_cast<int32_t>(text.size()),
                &status);
  if (U_FAILURE(status)) return std::nullopt;
  units.resize(static_cast<std::size_t>(length));
  return units;
}

// runIcu calls `convert(dest, capacity, status)` once to measure and once to fill.
template <class Out, class Convert>
bool runIcu(Out& out, Convert convert) {
  UErrorCode status = U_ZERO_ERROR;
  const int32_t needed = convert(nullptr, 0, &status);
  if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return false;
  out.resize(static_cast<std::size_t>(needed));
  status = U_ZERO_ERROR;
  convert(out.data(), needed, &status);
  // Filling exactly `needed` units leaves no room for a terminator: a warning, not a failure.
  return U_SUCCESS(status);
}

// Canonical decomposition makes a UTF-16 text at most this many times longer: U+1F82, one
// unit, decomposes into four, and no code point into more units per unit of its own.
constexpr std::size_t kNfdGrowth = 4;

std::optional<SecretUnits> nfd(ByteView text) {
  UErrorCode status = U_ZERO_ERROR;
  const UNormalizer2* normalizer = unorm2_getNFDInstance(&status);
  auto units = toUnits(text);
  if (U_FAILURE(status) || !units) return std::nullopt;
  if (units->size() > static_cast<std::size_t>(INT32_MAX) / kNfdGrowth) return std::nullopt;
  // ICU normalises into room sized up front for the longest result, in one pass: given too
  // little (or nothing, to measure), it builds the result in a buffer of its own and frees it
  // unwiped.
  SecretUnits normal(units->size() * kNfdGrowth);
  const int32_t length =
      unorm2_normalize(normalizer, units->data(), static_cast<int32_t>(units->size()),
                       normal.data(), static_cast<int32_t>(normal.size()), &status);
  if (U_FAILURE(status)) return std::nullopt;
  normal.resize(static_cast<std::size_t>(length));
  return normal;
}

}  // namespace

bool lowercase(ByteView text, SecretBytes& out) {
  const auto units = toUnits(text);
  if (!units) return false;
  SecretUnits lower;
  if (!runIcu(lower, [&](char16_t* dest, int32_t capacity, UErrorCode* err) {
        return u_strToLower(dest, capacity, units->data(), static_cast<int32_t>(units->size()), "",
                            err);
      })) {
    return false;
  }
  SecretBytes utf8;
  if (!runIcu(utf8, [&](std::uint8_t* dest, int32_t capacity, UErrorCode* err) {
        int32_t length = 0;
        u_strToUTF8(reinterpret_cast<char*>(dest), capacity, &length, lower.data(),
                    static_cast<int32_t>(lower.size()), err);
        return length;
      })) {
    return false;
  }
  append(out, utf8);
  return true;
}

bool canonicallyEqual(ByteView a, ByteView b) {
  // ASCII text is its own normal form.
  if (isAscii(a) && isAscii(b)) return constantTimeEqual(a, b);
  const auto na = nfd(a);
  const auto nb = nfd(b);
  if (!na || !nb) return false;
  return constantTimeEqual(
      ByteView(reinterpret_cast<const std::uint8_t*>(na->data()), na->size() * sizeof(char16_t)),
      ByteView(reinterpret_cast<const std::uint8_t*>(nb->data()), nb->size() * sizeof(char16_t)));
}

}  // namespace quorvane::platform
