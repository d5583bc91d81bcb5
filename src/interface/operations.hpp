// The operations as both interfaces call them: each writes its text result into storage the
// interface hands it (the C++ interface's std::string, the C interface's block), so that the
// result is written once, where its caller receives it. Each turns every failure, an exception
// from an allocation included, into `false`; the storage's owner then wipes what was written.
#ifndef QUORVANE_INTERFACE_OPERATIONS_HPP
#define QUORVANE_INTERFACE_OPERATIONS_HPP

#include <string_view>

#include "platform/result_text.hpp"

namespace quorvane::interface {

using platform::ResultText;

// Each of these is the operation of the same name in <quorvane/quorvane.hpp>, with its result
// written to `out`. True when `out` holds the result; false where the result is absent.
[[nodiscard]] bool generateRandomAESKeyString(ResultText& out) noexcept;
[[nodiscard]] bool generateSalt(ResultText& out) noexcept;
[[nodiscard]] bool computeClientHash(std::string_view email, std::string_view password,
                                     std::string_view salt, ResultText& out) noexcept;
[[nodiscard]] bool otpEncode(std::string_view text, ResultText& out) noexcept;
[[nodiscard]] bool otpDecode(std::string_view text, ResultText& out) noexcept;
[[nodiscard]] bool encodeSeed(std::string_view email, std::string_view password,
                              ResultText& out) noexcept;
[[nodiscard]] bool encodeSeed(std::string_view email, std::string_view password,
                              std::string_view hashKey, ResultText& out) noexcept;
[[nodiscard]] bool decodeSeed(std::string_view otpKey, ResultText& out) noexcept;
[[nodiscard]] bool computeLoginBearerToken(std::string_view userId, std::string_view clientHash,
                                           ResultText& out) noexcept;

// openLoginBearerToken has two text results, each written to its own storage.
[[nodiscard]] bool openLoginBearerToken(std::string_view token, ResultText& userId,
                                        ResultText& clientHash) noexcept;

// decodeSeed is the keyed verification, which has no text result.
[[nodiscard]] bool decodeSeed(std::string_view otpKey, std::string_view hashKey) noexcept;

}  // namespace quorvane::interface

#endif  // QUORVANE_INTERFACE_OPERATIONS_HPP
