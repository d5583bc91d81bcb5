// The sizes of the buffers the library works through, in one place. A text of up to
// kShortTextBytes is worked on whole, in buffers on the stack; a longer one streams through
// buffers of kPieceBytes, which is small enough that a piece and what is made of it stay in the
// L1 cache, and a multiple of 3, 4 and 16, so that a piece is whole groups of Base64 bytes or
// characters and whole cipher blocks.
#ifndef QUORVANE_PLATFORM_MEMORY_PIECES_HPP
#define QUORVANE_PLATFORM_MEMORY_PIECES_HPP

#include <cstddef>

namespace quorvane::platform {

inline constexpr std::size_t kShortTextBytes = std::size_t{2} * 1024;
inline constexpr std::size_t kPieceBytes = std::size_t{3} * 1024;

static_assert(kPieceBytes % 3 == 0 && kPieceBytes % 4 == 0 && kPieceBytes % 16 == 0);

}  // namespace quorvane::platform

#endif  // QUORVANE_PLATFORM_MEMORY_PIECES_HPP
