// Feeds a fuzz target's entry point the files of its corpus directory, then texts made here:
// random bytes, and the Base64 texts of random bytes of every length up to a few of the vector
// paths' blocks, whole or with one character changed. The target aborts on a failed property.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "platform/text/base64.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

void feed(const std::string& input) {
  LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s CORPUS_DIRECTORY\n", argv[0]);
    return 2;
  }
  std::size_t fed = 0;
  for (const auto& entry : std::filesystem::directory_iterator(argv[1])) {
    std::ifstream file(entry.path(), std::ios::binary);
    feed(std::string(std::istreambuf_iterator<char>(file), {}));
    ++fed;
  }
  if (fed == 0) {
    std::fprintf(stderr, "no corpus in %s\n", argv[1]);
    return 1;
  }
  static constexpr char kNear[] =
      "=+/-_ \n\x80\xff\x00"
      "AZaz09";
  std::mt19937 rng(24);
  for (std::size_t length = 0; length <= 400; ++length) {
    std::string bytes(length, '\0');
    for (auto& c : bytes) c = static_cast<char>(rng());
    feed(bytes);
    std::string text = quorvane::platform::base64Encode(bytes);
    feed(text);
    if (!text.empty()) {
      text[rng() % text.size()] = kNear[rng() % (sizeof kNear - 1)];
      feed(text);
    }
    fed += 3;
  }
  std::printf("%zu inputs hold every property\n", fed);
  return 0;
}
