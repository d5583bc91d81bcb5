// The codecs that touch keys, pads, masked texts and digest texts must not branch on those bytes
// nor index a table with them. Run under valgrind's memcheck, with the secret bytes marked
// undefined, any such branch or index is a reported error, and each test fails on it. The
// library is built with QUORVANE_CONSTANT_TIME_VALIDATION, which marks each verdict (is this
// strict Base64) and the padding count (the decoded length) defined: those are branched on by
// design.
//
// Branches on a secret that remain elsewhere, and why they are accepted:
// - the UTF-8 check of a password, a text and an unmasked envelope, ASCII fast path included
//   (isValidUtf8, and Utf8Stream for a long envelope opened piece by piece): a strict check
//   reads what it judges; accepted_branches.supp names them;
// - the e-mail's trimming, its ASCII fast path and its lowercasing through ICU in the client
//   hash: the e-mail is an identifier rather than a secret; the tests mark it defined;
// - the canonical-equivalence path of the keyed seed check (ASCII fast path, ICU's NFD): it
//   runs on a key text the verifier already holds; not reached here;
// - the AES padding check of the crypto library, the oracle a verifier must not expose: never
//   called, decryption checks the padding itself (unpad, tested here).
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <valgrind/memcheck.h>

#include <algorithm>
#include <array>
#include <random>
#include <string>
#include <vector>

#include "codecs/aes_envelope.hpp"
#include "codecs/otp_envelope.hpp"
#include "credentials/client_hash.hpp"
#include "credentials/hex.hpp"
#include "credentials/key_material.hpp"
#include "interface/operations.hpp"
#include "platform/cipher.hpp"
#include "platform/text/base64.hpp"
#include "platform/text/base64_kernels.hpp"
#include "seeds/seed.hpp"
#include "support/aes_seal.hpp"
#include "support/base64_paths.hpp"

// Every random byte the library draws is a secret: getrandom is taken over here, so the keys,
// salts, pads and IVs arrive marked undefined. The static library's calls bind to this one.
extern "C" ssize_t getrandom(void* buffer, std::size_t length, unsigned int flags) {
  const long got = syscall(SYS_getrandom, buffer, length, flags);
  if (got > 0) VALGRIND_MAKE_MEM_UNDEFINED(buffer, static_cast<std::size_t>(got));
  return got;
}

namespace quorvane {
namespace {

using platform::ByteView;
using platform::SecretBytes;

// conceal marks bytes as a secret: memcheck reports every branch and index computed from them.
void conceal(const void* data, std::size_t n) {
  VALGRIND_MAKE_MEM_UNDEFINED(data, n);
}
void conceal(std::string_view text) {
  conceal(text.data(), text.size());
}

// reveal marks a result defined again, so that the test itself may look at it.
template <class Bytes>
const Bytes& reveal(const Bytes& bytes) {
  VALGRIND_MAKE_MEM_DEFINED(bytes.data(), bytes.size());
  return bytes;
}
template <class Bytes>
const std::optional<Bytes>& reveal(const std::optional<Bytes>& bytes) {
  VALGRIND_MAKE_MEM_DEFINED(&bytes, sizeof bytes);
  if (bytes) reveal(*bytes);
  return bytes;
}

// stillSecret tells, without a report, whether every byte of a result but the last two (which
// may be "=") still carries an undefined bit: that the secret really went through the codec.
// A random source that bypassed getrandom above would otherwise let these tests pass idle.
bool stillSecret(std::string_view text) {
  const std::size_t n = text.size() < 2 ? 0 : text.size() - 2;
  std::vector<unsigned char> vbits(n);
  if (n > 0 && VALGRIND_GET_VBITS(text.data(), vbits.data(), n) != 1) return false;
  return n > 0 && std::all_of(vbits.begin(), vbits.end(), [](unsigned char v) { return v != 0; });
}

// revealed is `value` marked defined, for a result the test looks at.
std::size_t revealed(std::size_t value) {
  VALGRIND_MAKE_MEM_DEFINED(&value, sizeof value);
  return value;
}

std::string randomBytes(std::size_t n, std::mt19937& rng) {
  std::string bytes(n, '\0');
  for (auto& c : bytes) c = static_cast<char>(rng());
  return bytes;
}

// Lengths of every remainder modulo 3 and 4 around the codecs' block sizes, the key and digest
// sizes, and a pad large enough to go through whole blocks.
const std::size_t kLengths[] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  11, 12, 13, 14,  15,  16,
                                17, 18, 23, 24, 25, 31, 32, 33, 47, 48, 49, 64, 100, 1000};

// Each test fails when memcheck reported anything while it ran; the report in the log above
// names the branch or the index.
class ConstantTime : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(RUNNING_ON_VALGRIND) << "run under valgrind --tool=memcheck";
    errorsBefore_ = VALGRIND_COUNT_ERRORS;
  }
  void TearDown() override {
    const unsigned errorsAfter = VALGRIND_COUNT_ERRORS;
    EXPECT_EQ(errorsAfter, errorsBefore_)
        << "memcheck saw a branch or a memory index computed from secret bytes";
  }

 private:
  unsigned errorsBefore_ = 0;
};

// The Base64 tests run once for each path of the codec this CPU runs (valgrind offers SSSE3 and
// AVX2 where the machine has them, and hides AVX-512).
class ConstantTimeBase64 : public ConstantTime,
                           public testing::WithParamInterface<platform::Base64Path> {
 protected:
  void SetUp() override {
    ConstantTime::SetUp();
    kernels_ = platform::base64Kernels(GetParam());
    if (kernels_ == nullptr) {
      ASSERT_FALSE(test::base64PathRequired(GetParam()));
      GTEST_SKIP() << "this CPU does not run the " << platform::base64PathName(GetParam())
                   << " path";
    }
  }
  [[nodiscard]] const platform::Base64Kernels& path() const { return *kernels_; }

 private:
  const platform::Base64Kernels* kernels_ = nullptr;
};
QUORVANE_FOR_EVERY_BASE64_PATH(ConstantTimeBase64);

TEST_P(ConstantTimeBase64, EncodesSecretBytes) {
  std::mt19937 rng(21);
  for (const std::size_t n : kLengths) {
    const std::string bytes = randomBytes(n, rng);
    const std::string expected = platform::base64Encode(bytes);  // from defined bytes
    std::string secret = bytes;
    conceal(secret);
    EXPECT_EQ(reveal(platform::base64Encode(secret, path())), expected) << n;

    // The writer in pieces that split the groups everywhere.
    std::string pieces(expected.size(), '\0');
    platform::Base64Writer writer(pieces.data(), path());
    for (std::size_t done = 0; done < n;) {
      const std::size_t piece = std::min<std::size_t>(1 + rng() % 7, n - done);
      writer.write(ByteView(std::string_view(secret).substr(done, piece)));
      done += piece;
    }
    writer.finish();
    EXPECT_EQ(reveal(pieces), expected) << n;
  }
}

TEST_P(ConstantTimeBase64, DecodesSecretTexts) {
  std::mt19937 rng(22);
  for (const std::size_t n : kLengths) {
    const std::string bytes = randomBytes(n, rng);
    std::string text = platform::base64Encode(bytes);
    conceal(text);  // the "=" too: their count is found without a branch
    EXPECT_EQ(reveal(platform::base64Decode(text, path())).value_or(SecretBytes{}),
              SecretBytes(bytes.begin(), bytes.end()))
        << n;

    const auto reader = platform::Base64Reader::open(text, path());
    ASSERT_TRUE(reader) << n;
    ASSERT_EQ(reader->size(), n);
    // Ranges that start and end inside groups, and the whole.
    for (const auto& [offset, count] : {std::pair<std::size_t, std::size_t>{0, n},
                                        {n / 3, n - n / 3},
                                        {n / 2, n / 4},
                                        {n > 0 ? n - 1 : 0, n > 0 ? 1 : 0}}) {
      std::string out(count, '\0');
      ASSERT_TRUE(reader->read(offset, count, reinterpret_cast<std::uint8_t*>(out.data())));
      EXPECT_EQ(reveal(out), bytes.substr(offset, count)) << n << " " << offset;
    }
  }
}

// A text that is not strict Base64 gives the same one verdict, wherever the fault stands.
TEST_P(ConstantTimeBase64, RefusesSecretTextsByTheVerdictAlone) {
  for (std::string text :
       {"Zm9v YmFy", "Zm9vYmF-", "Zh==", "Zm9=", "Zm9vYg=a", "Zm\xC3\xA9",
        "QUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVo*", "QUJDREVGR0hJSktMTU5PUFFSU1RV\n",
        // Long enough for the vector paths' wide blocks.
        "QUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVpBQkNERUZHSElKS0xNTk9QUVJTVFVWV1hZWkFCQ0RFRkdI*UpLTE1OT1"
        "BRUlNUVVZXWFla",
        "QUJDR\x80VGR0hJSktMTU5PUFFSU1RVVldYWVpBQkNERUZHSElKS0xNTk9QUVJTVFVWV1hZWkFCQ0RFRkdISUpLTE"
        "1OT1BRUlNUVVZXWFla"}) {
    conceal(text);
    EXPECT_FALSE(reveal(platform::base64Decode(text, path()))) << text;
    const auto reader = platform::Base64Reader::open(text, path());
    if (reader) {
      std::string out(reader->size(), '\0');
      EXPECT_FALSE(reader->read(0, out.size(), reinterpret_cast<std::uint8_t*>(out.data())))
          << text;
    }
  }
}

// The last plaintext block is a secret: its padding is judged by the verdict alone, whichever
// length it has and whichever byte of it is wrong.
TEST_F(ConstantTime, UnpadJudgesASecretBlockByTheVerdictAlone) {
  std::mt19937 rng(24);
  const auto check = [](std::array<std::uint8_t, platform::kAesBlockBytes> block,
                        std::size_t expected, const char* what, unsigned pad) {
    conceal(block.data(), block.size());
    EXPECT_EQ(revealed(platform::unpad(block.data())), expected) << what << " " << pad;
  };
  for (unsigned pad = 1; pad <= platform::kAesBlockBytes; ++pad) {
    std::array<std::uint8_t, platform::kAesBlockBytes> block;
    for (auto& b : block) b = static_cast<std::uint8_t>(rng());
    const std::size_t first = platform::kAesBlockBytes - pad;
    std::fill(block.begin() + static_cast<std::ptrdiff_t>(first), block.end(), pad);
    check(block, pad, "good", pad);
    for (std::size_t i = first; i + 1 < block.size(); ++i) {
      auto bad = block;
      bad[i] ^= static_cast<std::uint8_t>(1U << (i % 8));
      check(bad, 0, "bad byte", pad);
    }
  }
  for (const unsigned last : {0U, 17U, 0x80U, 0xFFU}) {
    std::array<std::uint8_t, platform::kAesBlockBytes> block;
    block.fill(static_cast<std::uint8_t>(last));
    check(block, 0, "bad length", last);
  }
}

TEST_F(ConstantTime, HexEncodesSecretBytes) {
  std::mt19937 rng(23);
  for (const std::size_t n : {0, 1, 3, 4, 5, 16, 31, 32, 33}) {
    std::string bytes = randomBytes(n, rng);
    std::string expected;
    for (const unsigned char c : bytes) {
      expected += "0123456789abcdef"[c >> 4];
      expected += "0123456789abcdef"[c & 15];
    }
    conceal(bytes);
    EXPECT_EQ(reveal(credentials::hexEncode(bytes)), expected) << n;
  }
}

// written runs an internal operation into a std::string, as the facade does.
template <class Operation>
std::optional<std::string> written(Operation operation) {
  return platform::resultString(operation);
}

// The real callers, each with its secret undefined: drawn bytes through getrandom above, texts
// and key texts by conceal.
TEST_F(ConstantTime, KeysAndSaltsAreEncodedWithoutLookingAtThem) {
  const auto key = written(
      [](platform::ResultText& out) { return credentials::generateRandomAESKeyString(out); });
  ASSERT_TRUE(key);
  EXPECT_TRUE(stillSecret(*key));
  EXPECT_EQ(reveal(*key).size(), 44U);
  const auto salt =
      written([](platform::ResultText& out) { return credentials::generateSalt(out); });
  ASSERT_TRUE(salt);
  EXPECT_TRUE(stillSecret(*salt));
  EXPECT_EQ(reveal(*salt).find_first_not_of("0123456789abcdef"), std::string::npos);
}

TEST_F(ConstantTime, EnvelopesEncodeAndDecodeWithoutLookingAtPadsOrTexts) {
  const std::string texts[] = {"p",
                               "a short secret",
                               std::string(200, 'x'),
                               "\xC3\xA9t\xC3\xA9",
                               std::string(5000, 'y'),
                               std::string(12287, 'z') + "\xE2\x82\xAC" + std::string(2000, 'z')};
  for (const std::string& text : texts) {
    // The pad is drawn undefined (a long one as the keystream of an undefined key); the text
    // goes through the accepted UTF-8 check.
    std::string secret = text;
    conceal(secret);
    const auto envelope =
        written([&](platform::ResultText& out) { return codecs::otpEncode(secret, out); });
    ASSERT_TRUE(envelope);
    EXPECT_TRUE(stillSecret(*envelope));
    std::string concealed = reveal(*envelope);
    conceal(concealed);
    // Into the caller's result, as the facade opens it: a short envelope whole on the stack, a
    // long one piece by piece, its UTF-8 checked piece by piece.
    const auto opened =
        written([&](platform::ResultText& out) { return interface::otpDecode(concealed, out); });
    EXPECT_EQ(reveal(opened).value_or(""), text);
  }
}

TEST_F(ConstantTime, TheClientHashHexIsComputedWithoutLookingAtTheDigest) {
  // The e-mail is trimmed and lowercased with branches on it (an identifier, not a secret).
  std::string password = "correct horse";
  std::string salt = "0123456789abcdef0123456789abcdef";
  conceal(password);
  conceal(salt);
  const auto hash = written([&](platform::ResultText& out) {
    return credentials::computeClientHash(" User@Example.com ", password, salt, out);
  });
  ASSERT_TRUE(hash);
  EXPECT_TRUE(stillSecret(*hash));
  EXPECT_EQ(reveal(*hash).size(), 64U);
  EXPECT_EQ(hash->find_first_not_of("0123456789abcdef"), std::string::npos);
}

TEST_F(ConstantTime, KeyTextsAndDigestTextsGoIntoSeedsWithoutLookingAtThem) {
  const auto key = written([](platform::ResultText& out) {  // undefined bytes
    return credentials::generateRandomAESKeyString(out);
  });
  ASSERT_TRUE(key);
  // A plain seed carries the digest text, a keyed seed the key text and its AES envelope.
  std::string password = "hunter2";
  conceal(password);
  EXPECT_TRUE(reveal(written([&](platform::ResultText& out) {
    return seeds::encodeSeed("user@example.com", password, out);
  })));
  EXPECT_TRUE(reveal(written([&](platform::ResultText& out) {
    return seeds::encodeSeed("user@example.com", password, *key, out);
  })));
  EXPECT_TRUE(reveal(test::aesSeal("a text", *key)));
}

}  // namespace
}  // namespace quorvane
