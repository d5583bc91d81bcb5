#include "seeds/login_token.hpp"

#include <gtest/gtest.h>

#include "platform/base64.hpp"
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
    // The 64-byte hash and its equally long pad make 128 bytes, and Base64 turns those into 4 * 43
    // = 172 characters.
    EXPECT_EQ(opened.inner.size(), 172u);
    EXPECT_EQ(opened.clientHash, kClientHash);
  }
}

TEST(LoginToken, LengthFollowsTheUserIdLength) {
  // An empty user id leaves the colon and 172 characters, 173 bytes; with the pad that is 346,
  // hence 4 * 116 = 464. Two more bytes of user id add four to the envelope: 350 bytes, 468
  // characters.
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
  // The first half of a decoded envelope is its pad, the second the masked text.
  const std::string outerPad(outer->begin(), outer->begin() + outer->size() / 2);
  const std::string innerPad(inner->begin(), inner->begin() + inner->size() / 2);
  ASSERT_EQ(innerPad.size(), 64u);
  // The inner pad appears nowhere in the outer one (by chance: never, at 64 bytes).
  EXPECT_EQ(outerPad.find(innerPad), std::string::npos);
}

// A colon inside the hash, as in "x:y", is hidden by the inner Base64 and cannot move the split.
TEST(LoginToken, WrapsAnyClientHashTextUnchanged) {
  for (const std::string& hash : {std::string("ABC"), std::string(65, 'f'), std::string("x:y")}) {
    EXPECT_EQ(openToken(*Quorvane::computeLoginBearerToken("u", hash)).clientHash, hash);
  }
  // C0 80 is an overlong form of NUL and so ill-formed UTF-8; either argument holding it yields no
  // token.
  EXPECT_EQ(Quorvane::computeLoginBearerToken("\xC0\x80", kClientHash), std::nullopt);
  EXPECT_EQ(Quorvane::computeLoginBearerToken("u", "\xC0\x80"), std::nullopt);
}

TEST(LoginToken, OpensToTheUserIdAndClientHashItWasBuiltFrom) {
  const std::string longId = "\xC3\xA9" + std::string(5000, 'u');  // past one piece of opening
  for (const auto& [userId, hash] : std::initializer_list<std::pair<std::string, std::string>>{
           {"42", kClientHash},
           {"", kClientHash},
           {"tenant:42:user", kClientHash},  // split at the last ":", not the first
           {"\xC3\xBCser", "x:y"},
           {std::string("a\0b", 3), std::string("\0", 1)},
           {"\xF0\x9F\x94\x91", longId},
           {longId, kClientHash}}) {
    const auto token = Quorvane::computeLoginBearerToken(userId, hash);
    ASSERT_TRUE(token);
    const auto opened = Quorvane::openLoginBearerToken(*token);
    ASSERT_TRUE(opened) << userId.substr(0, 20);
    EXPECT_EQ(opened->userId, userId);
    EXPECT_EQ(opened->clientHash, hash);
  }
}

TEST(LoginToken, OpensToNothingUnlessBothEnvelopesOpen) {
  const std::string inner = *Quorvane::otpEncode(kClientHash);
  for (const auto& [token, why] : std::initializer_list<std::pair<std::string, const char*>>{
           {"", "the empty text is no envelope"},
           {"not Base64!", "the outer envelope is not Base64"},
           {"AP8=", "the outer envelope opens to bytes that are not UTF-8"},
           {*Quorvane::otpEncode("42" + inner), "no \":\" in the opened text"},
           {*Quorvane::otpEncode("42:"), "the inner envelope is empty"},
           {*Quorvane::otpEncode("42:" + inner + ":"), "nothing after the last \":\""},
           {*Quorvane::otpEncode("42:" + inner.substr(1)), "the inner envelope is cut"},
           {*Quorvane::otpEncode("42:AADAgA=="), "the inner envelope opens to bytes not UTF-8"},
           {*Quorvane::computeLoginBearerToken("42", ""), "a token for an empty client hash"},
           {Quorvane::computeLoginBearerToken("42", kClientHash)->substr(1), "a cut token"}}) {
    EXPECT_EQ(Quorvane::openLoginBearerToken(token).has_value(), false) << why;
  }
}

}  // namespace
}  // namespace quorvane::seeds
