// Strict Base64 decoding against a plain reference decoder, and the encode/decode round trip,
// through every path of the codec this CPU runs (portable, SSSE3, AVX2, NEON).
#include <algorithm>
#include <string>
#include <vector>

#include "fuzz_support.hpp"
#include "platform/text/base64.hpp"

using quorvane::fuzz::require;
using quorvane::platform::Base64Kernels;

namespace {

// paths returns the implementations this CPU runs.
const std::vector<const Base64Kernels*>& paths() {
  static const std::vector<const Base64Kernels*> runnable = [] {
    std::vector<const Base64Kernels*> found;
    for (const auto path : quorvane::platform::base64PathsBuilt()) {
      if (const Base64Kernels* kernels = quorvane::platform::base64Kernels(path)) {
        found.push_back(kernels);
      }
    }
    return found;
  }();
  return runnable;
}

// referenceDecode follows the rules one at a time, with no speed in mind: a length that is a
// multiple of 4, at most two "=" and only at the end, alphabet characters everywhere else, and
// the unused bits of the last character zero.
std::optional<std::vector<std::uint8_t>> referenceDecode(std::string_view text) {
  static constexpr std::string_view kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  if (text.size() % 4 != 0) return std::nullopt;
  std::size_t padding = 0;
  while (padding < text.size() && text[text.size() - 1 - padding] == '=') ++padding;
  if (padding > 2) return std::nullopt;
  std::vector<int> bits;
  for (std::size_t i = 0; i < text.size() - padding; ++i) {
    const std::size_t value = kAlphabet.find(text[i]);
    if (value == std::string_view::npos) return std::nullopt;
    for (int b = 5; b >= 0; --b) bits.push_back(static_cast<int>((value >> b) & 1));
  }
  std::vector<std::uint8_t> out;
  std::size_t i = 0;
  for (; i + 8 <= bits.size(); i += 8) {
    int byte = 0;
    for (int b = 0; b < 8; ++b) byte = byte * 2 + bits[i + b];
    out.push_back(static_cast<std::uint8_t>(byte));
  }
  for (; i < bits.size(); ++i) {
    if (bits[i] != 0) return std::nullopt;
  }
  return out;
}

// checkPath holds every property for one path.
void checkPath(const std::uint8_t* data, std::size_t size, const Base64Kernels& path,
               const std::optional<std::vector<std::uint8_t>>& reference) {
  const std::string_view text = quorvane::fuzz::asText(data, size);
  const auto decoded = quorvane::platform::base64Decode(text, path);
  require(decoded.has_value() == reference.has_value(), "accepts what the reference accepts");
  if (decoded) {
    require(std::equal(decoded->begin(), decoded->end(), reference->begin(), reference->end()),
            "decodes to the reference's bytes");
    require(quorvane::platform::base64Encode(*decoded, path) == text,
            "one accepted text per bytes");
  }

  // A reader opened on the length and padding alone judges the characters as it reads them: a
  // whole read accepts what the reference accepts, and a read from any byte to the end accepts
  // exactly when the groups it touches, from the one holding that byte on, are valid.
  if (const auto reader = quorvane::platform::Base64Reader::measure(text, path)) {
    std::vector<std::uint8_t> all(reader->size());
    const bool whole = reader->read(0, all.size(), all.data());
    require(whole == reference.has_value(), "a whole read accepts what the reference accepts");
    if (whole) require(all == *reference, "a whole read gives the reference's bytes");
    if (!all.empty()) {
      const std::size_t offset = (std::size_t{data[0]} << 8 | data[size - 1]) % all.size();
      std::vector<std::uint8_t> tail(all.size() - offset);
      const bool read = reader->read(offset, tail.size(), tail.data());
      require(read == referenceDecode(text.substr(offset / 3 * 4)).has_value(),
              "a range to the end accepts what the reference accepts of its groups");
      require(!whole || std::equal(tail.begin(), tail.end(),
                                   all.begin() + static_cast<std::ptrdiff_t>(offset)),
              "a range to the end gives the reference's bytes");
    }
  } else {
    require(!reference, "measures every text the reference accepts");
  }

  const std::string encoded =
      quorvane::platform::base64Encode(quorvane::platform::ByteView(data, size), path);
  require(encoded.size() == quorvane::platform::base64EncodedSize(size), "encoded length");
  const auto back = quorvane::platform::base64Decode(encoded, path);
  require(back && std::equal(back->begin(), back->end(), data, data + size),
          "decoding undoes encoding");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto reference = referenceDecode(quorvane::fuzz::asText(data, size));
  for (const Base64Kernels* path : paths()) checkPath(data, size, *path, reference);
  return 0;
}
