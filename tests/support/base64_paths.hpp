// The Base64 tests run once for each path of the codec this build holds (portable, SSSE3, AVX2,
// NEON): a test suite derives its fixture from Base64PathTest, calls the codec with path(), and
// is instantiated with QUORVANE_FOR_EVERY_BASE64_PATH. A path this CPU cannot run is skipped,
// unless QUORVANE_BASE64_PATHS names it ("portable,ssse3,avx2"): then it fails, so that a run
// under an emulator that should offer the path cannot pass without it.
#ifndef QUORVANE_TESTS_BASE64_PATHS_HPP
#define QUORVANE_TESTS_BASE64_PATHS_HPP

#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <string>

#include "platform/text/base64.hpp"

namespace quorvane::platform {

// PrintTo shows a path by its name in the tests' messages.
inline void PrintTo(Base64Path path, std::ostream* os) {
  *os << base64PathName(path);
}

}  // namespace quorvane::platform

namespace quorvane::test {

// base64PathRequired tells whether QUORVANE_BASE64_PATHS names `path`.
inline bool base64PathRequired(platform::Base64Path path) {
  const char* list = std::getenv("QUORVANE_BASE64_PATHS");
  if (list == nullptr) return false;
  const std::string wanted = std::string(",") + list + ",";
  return wanted.find(std::string(",") + platform::base64PathName(path) + ",") != std::string::npos;
}

class Base64PathTest : public testing::TestWithParam<platform::Base64Path> {
 protected:
  void SetUp() override {
    kernels_ = platform::base64Kernels(GetParam());
    if (kernels_ == nullptr) {
      ASSERT_FALSE(base64PathRequired(GetParam()))
          << "QUORVANE_BASE64_PATHS names " << platform::base64PathName(GetParam())
          << ", which this CPU does not run";
      GTEST_SKIP() << "this CPU does not run the " << platform::base64PathName(GetParam())
                   << " path";
    }
  }

  // path is the implementation under test.
  [[nodiscard]] const platform::Base64Kernels& path() const { return *kernels_; }

 private:
  const platform::Base64Kernels* kernels_ = nullptr;
};

// base64PathTestName names each instance of a test after its path.
inline std::string base64PathTestName(const testing::TestParamInfo<platform::Base64Path>& info) {
  return platform::base64PathName(info.param);
}

}  // namespace quorvane::test

// QUORVANE_FOR_EVERY_BASE64_PATH instantiates the tests of `suite` for every path built.
#define QUORVANE_FOR_EVERY_BASE64_PATH(suite)                                         \
  INSTANTIATE_TEST_SUITE_P(Paths, suite,                                              \
                           testing::ValuesIn(quorvane::platform::base64PathsBuilt()), \
                           quorvane::test::base64PathTestName)

#endif  // QUORVANE_TESTS_BASE64_PATHS_HPP
