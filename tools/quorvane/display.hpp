// How the command shows texts to a person: terminal-safe, secrets masked, counts in words.
#ifndef QUORVANE_TOOLS_DISPLAY_HPP
#define QUORVANE_TOOLS_DISPLAY_HPP

#include <cstddef>
#include <string>
#include <string_view>

#include "secret_io.hpp"

namespace quorvane::tool {

// actsOnTerminal tells whether a character must not reach a terminal as it is: a control
// (general category Cc: C0, DEL and C1) or a bidirectional control.
[[nodiscard]] bool actsOnTerminal(char32_t c) noexcept;

// appendVisible appends `text` to `out` with everything that could act on a terminal written out
// instead: C0 and C1 controls, DEL and the bidirectional controls as \xHH or \u{HHHH}, a byte that
// is not UTF-8 as \xHH, and "\" as "\\", so that a text from a stranger cannot move the cursor,
// rewrite the screen or reorder what the reader sees.
void appendVisible(Secret& out, std::string_view text);

// visible returns `text` as appendVisible writes it, for a message that names a file or repeats
// a word from the command line.
std::string visible(std::string_view text);

// codePoints counts the UTF-8 characters of a text (bytes that do not start a sequence are not
// counted).
std::size_t codePoints(std::string_view text) noexcept;

// counted names a count of things: counted(1, "character") is "1 character", counted(64,
// "character") is "64 characters".
std::string counted(std::size_t count, std::string_view thing);

// kMaskShown is how many characters of a secret a masked form shows; kMaskMinimum is the
// length below which it shows none, so that a short secret is never shown whole or nearly.
inline constexpr std::size_t kMaskShown = 8;
inline constexpr std::size_t kMaskMinimum = 16;

// maskPrefix is what may be shown of a secret: its first kMaskShown characters, or nothing when
// it has fewer than kMaskMinimum.
std::string maskPrefix(std::string_view secret);

}  // namespace quorvane::tool

#endif  // QUORVANE_TOOLS_DISPLAY_HPP
