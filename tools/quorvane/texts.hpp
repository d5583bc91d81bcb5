// Recognising Quorvane's texts and opening what can be opened, for `inspect` and `demo`.
#ifndef QUORVANE_TOOLS_TEXTS_HPP
#define QUORVANE_TOOLS_TEXTS_HPP

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "report.hpp"

namespace quorvane::tool {

// isLowerHex tells whether a text is exactly `digits` lowercase hex digits.
[[nodiscard]] bool isLowerHex(std::string_view text, std::size_t digits) noexcept;

// Kind is a kind of text that Quorvane makes.
enum class Kind { KeyText, SaltOrClientHash, OtpEnvelope, PlainSeed, KeyedSeed, LoginBearerToken };

// kKinds is every kind, in the order `inspect` tries them.
inline constexpr Kind kKinds[] = {Kind::KeyText,   Kind::SaltOrClientHash, Kind::OtpEnvelope,
                                  Kind::PlainSeed, Kind::KeyedSeed,        Kind::LoginBearerToken};

// kindName returns the short name of a kind, as `inspect` prints it: "key_text", ...
[[nodiscard]] std::string_view kindName(Kind kind) noexcept;

// kindDescription returns what a kind is, as `inspect` prints it under "what".
[[nodiscard]] std::string_view kindDescription(Kind kind) noexcept;

// Reading is one way to read a text: a kind, and what was found inside when read so. Its
// report starts with the kind's name and description.
struct Reading {
  Kind kind;
  Report report;
};

// Inspection is every reading a text has. Most texts have one; some forms are shared (a key
// text and the envelope of a 16-byte text), and a reading is dropped only when another one was
// checked to hold (a digest that matches, a seed that verifies under the key).
struct Inspection {
  std::vector<Reading> readings;

  // is tells whether `kind` is one of the readings.
  [[nodiscard]] bool is(Kind kind) const noexcept;
  // only tells whether `kind` is the one reading.
  [[nodiscard]] bool only(Kind kind) const noexcept;
  // kinds names the readings' kinds (kindName) joined by `separator`; empty when none.
  [[nodiscard]] std::string kinds(std::string_view separator) const;
  // report takes the readings into one report: the reading itself when there is one, an
  // "ambiguous" report with each reading when there are several, "unknown" when none.
  [[nodiscard]] Report report() &&;
};

// inspectText reads `text` every way it can be read and opens what it can. With `key` (a
// checked key text) a keyed seed is opened only when the whole of decodeSeed's check holds;
// every failure of that check reads the same.
[[nodiscard]] Inspection inspectText(std::string_view text, std::optional<std::string_view> key);

}  // namespace quorvane::tool

#endif  // QUORVANE_TOOLS_TEXTS_HPP
