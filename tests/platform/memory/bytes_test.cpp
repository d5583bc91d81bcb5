// The reader splits exactly or not at all: a field that is not there is never read as a
// shorter one.
#include "platform/memory/bytes.hpp"

#include <gtest/gtest.h>

namespace quorvane::platform {
namespace {

TEST(ByteReader, TakeFailsRatherThanClampAndConsumesNothing) {
  ByteReader reader(std::string_view("0123456789"));
  EXPECT_EQ(reader.take(11), std::nullopt);
  const auto first = reader.take(4);
  ASSERT_TRUE(first);
  EXPECT_EQ(asText(*first), "0123");
  EXPECT_EQ(reader.take(7), std::nullopt);
  const auto rest = reader.take(6);
  ASSERT_TRUE(rest);
  EXPECT_EQ(asText(*rest), "456789");
  EXPECT_EQ(asText(*reader.take(0)), "");
  EXPECT_TRUE(reader.rest().empty());
}

TEST(ByteReader, UntilSplitsAtEachSeparatorAndFailsWithoutOne) {
  ByteReader reader(std::string_view("a::b:c"));
  EXPECT_EQ(asText(*reader.until(':')), "a");
  EXPECT_EQ(asText(*reader.until(':')), "");
  EXPECT_EQ(asText(*reader.until(':')), "b");
  EXPECT_EQ(reader.until(':'), std::nullopt);
  EXPECT_EQ(asText(reader.rest()), "c");
  EXPECT_EQ(reader.until(':'), std::nullopt);
}

}  // namespace
}  // namespace quorvane::platform
