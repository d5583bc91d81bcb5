// The login bearer token: the one-time-pad envelope of user id ":" the envelope of the client
// hash, two independent pads. Like every one-time-pad envelope it hides its content from casual
// view only; anyone holding the token can open both layers, and nothing tells a token built by
// this library from one built by whoever holds a client hash.
#ifndef QUORVANE_SEEDS_LOGIN_TOKEN_HPP
#define QUORVANE_SEEDS_LOGIN_TOKEN_HPP

#include <string_view>

#include "platform/result_text.hpp"

namespace quorvane::seeds {

// computeLoginBearerToken writes to `out` the token for `userId` and `clientHash`, both used as
// given. False when the token would be longer than SIZE_MAX (checked first), an argument is not
// valid UTF-8 (then no pad is drawn), the pads cannot be drawn or `out` cannot be allocated; both
// pads come from one call of the pad source.
[[nodiscard]] bool computeLoginBearerToken(std::string_view userId, std::string_view clientHash,
                                           platform::ResultText& out);

// openLoginBearerToken opens `token`: it opens the outer envelope, splits the opened text at its
// last ":" and opens what follows as the inner envelope, writing what precedes that ":" to
// `userId` and the inner envelope's text to `clientHash`. False when either envelope does not
// open (an empty inner envelope included, which opens to nothing), the opened text holds no ":",
// or a result cannot be allocated; the owners then wipe whatever was written.
[[nodiscard]] bool openLoginBearerToken(std::string_view token, platform::ResultText& userId,
                                        platform::ResultText& clientHash);

}  // namespace quorvane::seeds

#endif  // QUORVANE_SEEDS_LOGIN_TOKEN_HPP
