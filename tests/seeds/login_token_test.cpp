#include "seeds/login_token.hpp"

#include <gtest/gtest.h>

#include "platform/text/base64.hpp"
#include "quorvane/quorvane.hpp"

namespace quorvane::seeds {
namespace {

const std::string kClientHash = *Quorvane::computeClientHash("user@example.com", "pw", "salt");

struct Opened {
  std::string userId;
  std::string inner;
  std::optional<std::string> clientHash;
};

// openToken undoes both layers, splitting the token text at its last ":".
Opened openToken(std::string_view token) {
  const auto text = Quorvane::otpDecode(token);
  EXPECT_TRUE(text);
  const std::size_t colon = text->rfind(':');
  EXPECT_NE(colon, std::string::npos);
  const std::string inner = text->substr(colon + 1);
  return {text->substr(0, colon), inner, Quorvane::otpDecode(inner)};
}

TEST(LoginToken, OpensToItsUserIdAndClientHash) {
  for (const std::string_view userId : {"42", "", "tenant:42:user", "\xC3\xBCser"}) {
    const auto token = Quorvane::computeLoginBearerToken(userId, kClientHash);
    ASSERT_TRUE(token);
    const Opened opened = openToken(*token);
    EXPECT_EQ(opened.userId, userId);
    EXPECT_EQ(opened.inner.size(), 172u);
    EXPECT_EQ(opened.clientHash, kClientHash);
  }
}

TEST(LoginToken, LengthFollowsTheUserIdLength) {
  for (const auto& [userId, length] : std::initializer_list<std::pair<std::string, std::size_t>>{
           {"", 464}, {"ab", 468}, {std::string(100, 'u'), 4 * ((2 * (100 + 173) + 2) / 3)}}) {
    EXPECT_EQ(Quorvane::computeLoginBearerToken(userId, kClientHash)->size(), length) << userId;
  }
}

TEST(LoginToken, EachTokenHasFreshPadsInBothLayers) {
  const auto first = Quorvane::computeLoginBearerToken("42", kClientHash);
  const auto second = Quorvane::computeLoginBearerToken("42", kClientHash);
  ASSERT_TRUE(first && second);
  EXPECT_NE(*first, *second);
  EXPECT_NE(openToken(*first).inner, openToken(*second).inner);
}

TEST(LoginToken, TheTwoLayersHaveIndependentPads) {
  const auto token = Quorvane::computeLoginBearerToken("42", kClientHash);
  ASSERT_TRUE(token);
  const auto outer = platform::base64Decode(*token);
  const auto inner = platform::base64Decode(openToken(*token).inner);
  ASSERT_TRUE(outer && inner);
  const std::string outerPad(outer->begin(), outer->begin() + outer->size() / 2);
  const std::string innerPad(inner->begin(), inner->begin() + inner->size() / 2);
  ASSERT_EQ(innerPad.size(), 64u);
  // The inner pad appears nowhere in the outer one (by chance: never, at 64 bytes).
  EXPECT_EQ(outerPad.find(innerPad), std::string::npos);
}

TEST(LoginToken, WrapsAnyClientHashTextUnchanged) {
  for (const std::string& hash : {std::string("ABC"), std::string(65, 'f'), std::string("x:y")}) {
    EXPECT_EQ(openToken(*Quorvane::computeLoginBearerToken("u", hash)).clientHash, hash);
  }
  EXPECT_EQ(Quorvane::computeLoginBearerToken("\xC0\x80", kClientHash), std::nullopt);
  EXPECT_EQ(Quorvane::computeLoginBearerToken("u", "\xC0\x80"), std::nullopt);
}

}  // namespace
}  // namespace quorvane::seeds
