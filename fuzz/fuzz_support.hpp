// Helpers shared by the fuzz targets.
#ifndef QUORVANE_FUZZ_SUPPORT_HPP
#define QUORVANE_FUZZ_SUPPORT_HPP

#include <fcntl.h>
#include <iconv.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace quorvane::fuzz {

// require stops the run with a finding when a property does not hold.
inline void require(bool holds, const char* what) {
  if (!holds) {
    std::fprintf(stderr, "property failed: %s\n", what);
    std::abort();
  }
}

// silenceStdout sends the cipher's diagnostic lines to /dev/null; libFuzzer reports on stderr.
inline void silenceStdout() {
  const int null = ::open("/dev/null", O_WRONLY);
  if (null >= 0) {
    ::dup2(null, STDOUT_FILENO);
    ::close(null);
  }
}

inline std::string_view asText(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// iconvAcceptsUtf8 is glibc's verdict on whether `bytes` are well-formed UTF-8: an independent
// decoder to hold the library's own against.
inline bool iconvAcceptsUtf8(std::string_view bytes) {
  iconv_t cd = ::iconv_open("UTF-32LE", "UTF-8");
  require(cd != reinterpret_cast<iconv_t>(-1), "iconv_open");
  char* in = const_cast<char*>(bytes.data());
  std::size_t inLeft = bytes.size();
  bool ok = true;
  while (ok && inLeft > 0) {
    char out[256];
    char* o = out;
    std::size_t outLeft = sizeof out;
    if (::iconv(cd, &in, &inLeft, &o, &outLeft) == static_cast<std::size_t>(-1)) {
      ok = errno == E2BIG;
    }
  }
  ::iconv_close(cd);
  return ok;
}

// A fixed key text of 32 bytes (0x00 to 0x1f), and texts that are not usable keys.
inline constexpr std::string_view kKeyText = "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=";
inline constexpr std::string_view kShortKeyText = "AAECAwQFBgcICQoLDA0ODw==";  // 16 bytes

}  // namespace quorvane::fuzz

#endif  // QUORVANE_FUZZ_SUPPORT_HPP
