// Wraps a text in a one-time-pad envelope and opens it again.
#include <quorvane/quorvane.hpp>

#include <iostream>

int main(int argc, char** argv) {
  const std::string_view text = argc > 1 ? argv[1] : "hello, Quorvane";
  const std::optional<std::string> envelope = Quorvane::otpEncode(text);
  if (!envelope) {
    std::cerr << "the text could not be wrapped\n";
    return 1;
  }
  const std::optional<std::string> opened = Quorvane::otpDecode(*envelope);
  std::cout << "text:     " << text << "\n"
            << "envelope: " << *envelope << "\n"
            << "opened:   " << opened.value_or("(absent)") << "\n";
  // An absent `opened` compares unequal to any text, so a failed decode also exits with 1. An
  // empty argument ends this way: its envelope is empty, and otpDecode needs at least 2 bytes.
  return opened == text ? 0 : 1;
}
