// The piecewise Base64 writer and the range reader must agree with the one-shot forms for every
// split, and the reader must catch a bad character wherever it stands.
#include <gtest/gtest.h>

#include <random>

#include "platform/text/base64.hpp"
#include "platform/text/base64_kernels.hpp"
#include "support/base64_paths.hpp"

namespace quorvane::platform {
namespace {

// Every test below runs once for each path of the codec.
class Base64WriterTest : public test::Base64PathTest {};
class Base64ReaderTest : public test::Base64PathTest {};
QUORVANE_FOR_EVERY_BASE64_PATH(Base64WriterTest);
QUORVANE_FOR_EVERY_BASE64_PATH(Base64ReaderTest);

std::string randomBytes(std::size_t n, std::mt19937& rng) {
  std::string bytes(n, '\0');
  for (auto& c : bytes) c = static_cast<char>(rng());
  return bytes;
}

TEST_P(Base64WriterTest, AnySplitGivesTheOneShotText) {
  std::mt19937 rng(11);
  for (const std::size_t n : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 17, 64, 100, 1000}) {
    const std::string bytes = randomBytes(n, rng);
    for (int trial = 0; trial < 20; ++trial) {
      std::string text(*base64EncodedSize(n), '\0');
      Base64Writer writer(text.data(), path());
      for (std::size_t done = 0; done < n;) {
        const std::size_t piece = std::min<std::size_t>(rng() % 9, n - done);
        writer.write(ByteView(std::string_view(bytes).substr(done, piece)));
        done += piece;
      }
      writer.finish();
      ASSERT_EQ(text, base64Encode(bytes, path())) << n;
    }
  }
}

TEST_P(Base64ReaderTest, EveryRangeReadsTheDecodedSlice) {
  std::mt19937 rng(12);
  // The longer ones read through the vector paths' wide blocks.
  for (const std::size_t n : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 31, 32, 33, 48, 64, 100}) {
    const std::string bytes = randomBytes(n, rng);
    const std::string text = base64Encode(bytes, path());  // the reader views it
    const auto reader = Base64Reader::open(text, path());
    ASSERT_TRUE(reader);
    ASSERT_EQ(reader->size(), n);
    for (std::size_t offset = 0; offset < n; ++offset) {
      for (std::size_t count = 0; offset + count <= n; ++count) {
        std::string out(count + 8, '#');  // the bytes after the range must stay untouched
        ASSERT_TRUE(reader->read(offset, count, reinterpret_cast<std::uint8_t*>(out.data())))
            << n << " " << offset << " " << count;
        EXPECT_EQ(out, bytes.substr(offset, count) + "########") << n << " " << offset;
      }
    }
  }
}

TEST_P(Base64ReaderTest, ABadCharacterFailsEveryReadThatCoversIt) {
  const std::string text = base64Encode(std::string(30, 'q'), path());  // 40 characters, 10 groups
  for (std::size_t at = 0; at < text.size(); ++at) {
    std::string bad = text;
    bad[at] = '-';
    const auto reader = Base64Reader::open(bad, path());
    ASSERT_TRUE(reader);
    std::uint8_t out[30];
    EXPECT_FALSE(reader->read(0, 30, out)) << at;
    const std::size_t byte = at / 4 * 3;
    EXPECT_FALSE(reader->read(byte, 1, out)) << at;
    // A range that ends before the bad group reads fine.
    if (byte > 0) {
      EXPECT_TRUE(reader->read(0, byte, out)) << at;
    }
    // Every other range: the bad group in a leading part group, among fewer than four whole
    // groups or in a block of four, each range ending in a clean group or part group, or at the
    // end. Its verdict must survive whatever the range reads after it.
    for (std::size_t offset = 0; offset < 30; ++offset) {
      for (std::size_t count = 1; offset + count <= 30; ++count) {
        const bool covers = offset < byte + 3 && byte < offset + count;
        ASSERT_EQ(reader->read(offset, count, out), !covers) << at << " " << offset << " " << count;
      }
    }
  }
}

TEST_P(Base64ReaderTest, OpensOnlyACanonicalLastGroup) {
  EXPECT_TRUE(Base64Reader::open("", path()));
  EXPECT_TRUE(Base64Reader::open("Zg==", path()));
  EXPECT_TRUE(Base64Reader::open("Zm8=", path()));
  for (const std::string_view text : {"Zg=", "Zh==", "Zm9=", "Z===", "-g==", "Zm-="}) {
    EXPECT_FALSE(Base64Reader::open(text, path())) << text;
  }
}

}  // namespace
}  // namespace quorvane::platform
