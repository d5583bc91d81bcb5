// Calls the installed library through both of its headers and checks the answers agree.
#include <quorvane/quorvane.h>
#include <quorvane/quorvane.hpp>

#include <cstdio>
#include <cstring>
#include <string>

// Seals a text through the C++ interface, opens the envelope through both interfaces, and exits
// with 1 at the first mismatch.
int main() {
  const std::string text = "downstream \xE2\x9C\x93";
  const auto envelope = Quorvane::otpEncode(text);
  if (!envelope || Quorvane::otpDecode(*envelope) != text) {
    std::puts("C++ round trip failed");
    return 1;
  }
  char* opened = nullptr;
  size_t opened_len = 0;
  const int status = quorvane_otp_decode(envelope->data(), envelope->size(), &opened, &opened_len);
  // Testing status first keeps a failed call's pointer out of the string constructor.
  const bool same = status == 0 && std::string(opened, opened_len) == text;
  quorvane_free(opened);
  if (!same) {
    std::puts("the C interface did not open the C++ envelope");
    return 1;
  }
  std::printf("C++ consumer: %s", reinterpret_cast<const char*>(QuorvaneVersionString));
  // A version other than 1.0 shows only in the exit status.
  return QuorvaneVersionNumber == 1.0 ? 0 : 1;
}
