// Written here because the library decoders at hand are lenient (OpenSSL's skips whitespace and
// accepts non-zero tail bits) and look characters up in tables, and peers rely on exactly one
// accepted text per byte string.
//
// Both directions run in constant time with respect to the bytes and characters: no table is
// indexed by them and no branch depends on them, so neither the cache nor the branch predictor
// tells a process sharing the machine anything about a key or a pad. Every character is
// computed with arithmetic masks, sixteen at a time in vector lanes (a lone group in the same
// lanes, the others idle); on a CPU with byte shuffles the long middle of a text goes through
// the wider blocks of base64_x86.cpp or base64_neon.cpp, chosen once per process. Only the lengths,
// the padding count (which is the decoded length) and one verdict per call (is this strict Base64)
// are branched on; a build with QUORVANE_CONSTANT_TIME_VALIDATION marks exactly those as defined
// for valgrind, which checks that nothing else is branched on.
#include "platform/text/base64.hpp"

#include <atomic>
#include <cstring>
#include <stdexcept>

#include "platform/text/base64_kernels.hpp"

#ifdef QUORVANE_CONSTANT_TIME_VALIDATION
#include <valgrind/memcheck.h>
#endif

// The lanes are laid out for the byte order of every target the library is built for.
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "the Base64 lanes assume a little-endian target"
#endif

namespace quorvane::platform {
namespace {

// declassify returns `value`, which may be computed from secret bytes but is public by design
// (a verdict, a padding count). Under QUORVANE_CONSTANT_TIME_VALIDATION it is first marked
// defined for valgrind, so that only a branch on anything else is reported.
template <class T>
T declassify(T value) noexcept {
#ifdef QUORVANE_CONSTANT_TIME_VALIDATION
  VALGRIND_MAKE_MEM_DEFINED(&value, sizeof value);
#endif
  return value;
}

// Sixteen byte lanes, through the compiler's vector extension: SSE2 on x86-64, NEON on ARM,
// plain words elsewhere. Lane arithmetic wraps within a lane and never carries into the next.
using Lanes = std::uint8_t __attribute__((vector_size(16)));
using SignedLanes = std::int8_t __attribute__((vector_size(16)));
using Words = std::uint64_t __attribute__((vector_size(16)));

constexpr std::size_t kBlockChars = 16;  // four groups of characters
constexpr std::size_t kBlockBytes = 12;  // and the three bytes of each

// as views the bits of one vector as another of the same size.
template <class To, class From>
To as(From from) noexcept {
  static_assert(sizeof(To) == sizeof(From));
  To to;
  std::memcpy(&to, &from, sizeof to);
  return to;
}

// mask gives all ones in each lane where `holds` is true, zero elsewhere.
Lanes mask(SignedLanes holds) noexcept {
  return as<Lanes>(holds);
}

// inRange tells, lane by lane, whether lo <= c <= hi: the lane's value is moved (wrapping) so
// that hi lands on 0x7F, the largest signed lane, and the range below it, so that one signed
// comparison then tells, for any of the 256 values.
Lanes inRange(Lanes c, std::uint8_t lo, std::uint8_t hi) noexcept {
  const auto moved = as<SignedLanes>(c + static_cast<std::uint8_t>(0x7F - hi));
  return mask(moved > (SignedLanes{} + static_cast<std::int8_t>(0x7E - (hi - lo))));
}

// load48 reads six bytes as a big-endian number (eight are read, the last two unused).
std::uint64_t load48(const std::uint8_t* in) noexcept {
  std::uint64_t word;
  std::memcpy(&word, in, sizeof word);
  return __builtin_bswap64(word) >> 16;
}

// store48 writes the 48-bit number v as six big-endian bytes.
void store48(std::uint8_t* out, std::uint64_t v) noexcept {
  const std::uint64_t word = __builtin_bswap64(v << 16);
  std::memcpy(out, &word, 6);
}

// spread puts the eight six-bit values of the 48-bit number in each word into its byte lanes,
// the highest first: halves of 24 bits, then of 12, then of 6.
Words spread(Words v) noexcept {
  v = (v >> 24) | ((v & 0xFFFFFFU) << 32);
  v = ((v >> 12) & 0x00000FFF00000FFFULL) | ((v & 0x00000FFF00000FFFULL) << 16);
  return ((v >> 6) & 0x003F003F003F003FULL) | ((v & 0x003F003F003F003FULL) << 8);
}

// gather is the inverse of spread: eight six-bit lanes back into a 48-bit number per word.
Words gather(Words v) noexcept {
  v = ((v & 0x00FF00FF00FF00FFULL) << 6) | ((v >> 8) & 0x00FF00FF00FF00FFULL);
  v = ((v & 0x0000FFFF0000FFFFULL) << 12) | ((v >> 16) & 0x0000FFFF0000FFFFULL);
  return ((v & 0xFFFFFFFFU) << 24) | (v >> 32);
}

// charsOf maps the eight six-bit values of the 48-bit number in each word to their characters,
// the highest first. Each value v becomes v + 'A', plus the offset of each range of the
// alphabet from the one before, selected by a comparison mask.
Lanes charsOf(Words numbers) noexcept {
  const Words spreadWords = spread(numbers);
  const Lanes v = as<Lanes>(spreadWords);
  const SignedLanes s = as<SignedLanes>(spreadWords);
  return v + 'A' + (mask(s > 25) & 6) - (mask(s > 51) & 75) -  // 'a'..'z', '0'..'9'
         (mask(s > 61) & 15) + (mask(s > 62) & 3);             // '+', '/'
}

// valuesOf is the inverse of charsOf, and ORs into `bad` a non-zero lane for each character
// outside the alphabet.
Words valuesOf(Lanes c, Lanes& bad) noexcept {
  const Lanes upper = inRange(c, 'A', 'Z');
  const Lanes lower = inRange(c, 'a', 'z');
  const Lanes digit = inRange(c, '0', '9');
  const Lanes plus = mask(as<SignedLanes>(c) == '+');
  const Lanes slash = mask(as<SignedLanes>(c) == '/');
  // Each range's distance from its values, added in one step (lane arithmetic wraps). None of
  // the distances is zero, so a lane is zero exactly where no range holds the character.
  const Lanes offset = (upper & static_cast<std::uint8_t>(0 - 'A')) |
                       (lower & static_cast<std::uint8_t>(26 - 'a')) | (digit & (52 - '0')) |
                       (plus & (62 - '+')) | (slash & (63 - '/'));
  bad |= mask(as<SignedLanes>(offset) == 0);
  return gather(as<Words>(c + offset));
}

// encodeBlock writes the 16 characters of the 12 bytes at `in`, of which 14 are read.
void encodeBlock(const std::uint8_t* in, char* out) noexcept {
  const Lanes chars = charsOf(Words{load48(in), load48(in + 6)});
  std::memcpy(out, &chars, sizeof chars);
}

// decodeBlock writes the 12 bytes of the 16 characters at `in` and ORs their invalid lanes
// into `bad`. It is flattened: with valuesOf a call, its result and `bad` went through memory
// on every block of a run.
__attribute__((flatten)) void decodeBlock(const unsigned char* in, std::uint8_t* out,
                                          Lanes& bad) noexcept {
  Lanes c;
  std::memcpy(&c, in, sizeof c);
  const Words numbers = valuesOf(c, bad);
  store48(out, numbers[0]);
  store48(out + 6, numbers[1]);
}

// encodeGroupIn writes the four characters of one group of three bytes, in the first lanes.
void encodeGroupIn(const std::uint8_t in[3], char out[4]) noexcept {
  const std::uint64_t bits = (std::uint64_t{in[0]} << 16) | (std::uint64_t{in[1]} << 8) | in[2];
  const Lanes chars = charsOf(Words{bits << 24, 0});
  std::memcpy(out, &chars, 4);
}

// encodeGroup writes the four characters of one group of three bytes with the path's code for a
// lone group, where it has its own.
void encodeGroup(const std::uint8_t in[3], char out[4], const Base64Kernels& path) noexcept {
  if (path.encodeGroup != nullptr) return path.encodeGroup(in, out);
  encodeGroupIn(in, out);
}

// encodeGroups writes the four characters of each of `groups` groups of three bytes: the
// path's wide blocks first, then whole blocks while the input has the two bytes to spare that
// their loads read, then by groups.
void encodeGroups(const std::uint8_t* in, std::size_t groups, char* out,
                  const Base64Kernels& path) noexcept {
  if (groups >= path.encodeFrom) {
    const std::size_t done = path.encode(in, groups, out);
    in += 3 * done;
    out += 4 * done;
    groups -= done;
  }
  for (; groups >= 5; groups -= 4, in += kBlockBytes, out += kBlockChars) encodeBlock(in, out);
  for (; groups > 0; --groups, in += 3, out += 4) encodeGroup(in, out, path);
}

// encodeTail writes the padded group of the last one or two bytes.
void encodeTail(const std::uint8_t* in, std::size_t n, char* out,
                const Base64Kernels& path) noexcept {
  SecretArray<3> group;
  group[0] = in[0];
  group[1] = n == 2 ? in[1] : std::uint8_t{0};
  group[2] = 0;
  encodeGroup(group.data(), out, path);
  if (n == 1) out[2] = '=';
  out[3] = '=';
}

// decodeGroup returns the 24-bit value of one group of four characters, the last `padding` of
// which are "=", decoded in the first lanes (the others hold 'A', of value zero). It ORs into
// `bad` a set bit for each character outside the alphabet and, the canonical form only, any
// set bit below the last encoded byte. The "=" stand where the public padding count says; they
// read as 'A' too.
std::uint32_t decodeGroup(const unsigned char in[4], std::size_t padding,
                          std::uint32_t& bad) noexcept {
  constexpr std::uint64_t kAs = 0x4141414141414141ULL;
  const std::uint64_t padLanes = padding == 0 ? 0U : padding == 1 ? 0xFF000000U : 0xFFFF0000U;
  std::uint32_t chars;
  std::memcpy(&chars, in, sizeof chars);
  const std::uint64_t group =
      (chars & ~padLanes) | (kAs & (padLanes | ~std::uint64_t{0xFFFFFFFFU}));
  Lanes badLanes{};
  const std::uint32_t value =
      static_cast<std::uint32_t>(valuesOf(as<Lanes>(Words{group, kAs}), badLanes)[0] >> 24);
  // Only the first four lanes can be invalid.
  bad |= static_cast<std::uint32_t>(as<Words>(badLanes)[0]);
  bad |= value & (padding == 0 ? 0U : padding == 1 ? 0xFFU : 0xFFFFU);
  return value;
}

// storeGroup writes the first n bytes of a group's 24-bit value.
void storeGroup(std::uint8_t* out, std::uint32_t value, std::size_t n) noexcept {
  out[0] = static_cast<std::uint8_t>(value >> 16);
  if (n > 1) out[1] = static_cast<std::uint8_t>(value >> 8);
  if (n > 2) out[2] = static_cast<std::uint8_t>(value);
}

// Bad gathers what the decoders report: lanes from blocks, bits from single groups, and what a
// vector path's blocks report.
struct Bad {
  Lanes blocks{};
  std::uint32_t groups = 0;
  std::uint64_t wide = 0;

  // any is zero exactly when nothing was reported.
  [[nodiscard]] std::uint64_t any() const noexcept {
    const Words words = as<Words>(blocks);
    return words[0] | words[1] | groups | wide;
  }
};

// decodeLastBlock writes the 12 - padding bytes of the last 16 characters of a run of groups,
// the last `padding` of which are "=" (they read as 'A', of value zero), and reports into `bad`
// as decodeGroup does.
void decodeLastBlock(const unsigned char* in, std::size_t padding, std::uint8_t* out,
                     Bad& bad) noexcept {
  const std::uint64_t padLanes = padding == 0   ? 0U
                                 : padding == 1 ? 0xFF00000000000000ULL
                                                : 0xFFFF000000000000ULL;
  const Lanes pads = as<Lanes>(Words{0, padLanes});
  Lanes c;
  std::memcpy(&c, in, sizeof c);
  const Words numbers = valuesOf((c & ~pads) | (pads & 'A'), bad.blocks);
  bad.groups |= static_cast<std::uint32_t>(numbers[1] & (padding == 0   ? 0U
                                                         : padding == 1 ? 0xFFU
                                                                        : 0xFFFFU));
  store48(out, numbers[0]);
  storeGroup(out + 6, static_cast<std::uint32_t>(numbers[1] >> 24), 3);
  storeGroup(out + 9, static_cast<std::uint32_t>(numbers[1] & 0xFFFFFFU), 3 - padding);
}

// decodeGroups writes the bytes of `groups` groups of four characters, the last of which holds
// `padding` "=": the path's wide blocks, then, for what they leave, whole blocks, the
// last of them ending with the last group and overlapping the one before it (or the path's last
// block) where the groups left are not a multiple of four (the bytes written twice are the same),
// or by groups when there are fewer than four in all.
void decodeGroups(const unsigned char* in, std::size_t groups, std::size_t padding,
                  std::uint8_t* out, Bad& bad, const Base64Kernels& path) noexcept {
  const std::size_t total = groups;
  if (groups >= path.decodeFrom) {
    const std::size_t done = path.decode(in, groups, padding, out, bad.wide);
    if (done == groups) return;
    in += 4 * done;
    out += 3 * done;
    groups -= done;
  }
  if (total >= 4) {
    for (; groups > 4; groups -= 4, in += kBlockChars, out += kBlockBytes) {
      decodeBlock(in, out, bad.blocks);
    }
    const std::size_t back = 4 - groups;
    decodeLastBlock(in - 4 * back, padding, out - 3 * back, bad);
    return;
  }
  for (; groups > 1; --groups, in += 4, out += 3)
    storeGroup(out, decodeGroup(in, 0, bad.groups), 3);
  if (groups > 0) storeGroup(out, decodeGroup(in, padding, bad.groups), 3 - padding);
}

// valid is the one verdict of a call, the only value computed from the characters that is
// branched on.
bool valid(std::uint64_t bad) noexcept {
  return declassify(bad == 0);
}

// The portable path is the code above alone.
constexpr Base64Kernels kPortable{
    Base64Path::kPortable,
    SIZE_MAX,
    SIZE_MAX,
    [](const std::uint8_t*, std::size_t, char*) noexcept { return std::size_t{0}; },
    [](const unsigned char*, std::size_t, std::size_t, std::uint8_t*, std::uint64_t&) noexcept {
      return std::size_t{0};
    },
    nullptr};

// cpuRuns tells whether this CPU (and its operating system, which must save the wide registers)
// runs a path's instructions.
bool cpuRuns(Base64Path path) noexcept {
#ifdef QUORVANE_BASE64_X86
  // The compiler's run-time checks read CPUID and, for AVX2, XGETBV; init makes them safe to
  // call before the run-time library's own start-up has run them.
  __builtin_cpu_init();
  if (path == Base64Path::kSsse3) return __builtin_cpu_supports("ssse3") != 0;
  if (path == Base64Path::kAvx2) return __builtin_cpu_supports("avx2") != 0;
#endif
  // NEON is part of every aarch64 CPU that Linux runs on.
  return path == Base64Path::kPortable || path == Base64Path::kNeon;
}

// built returns a path's implementation in this build, or nullptr.
const Base64Kernels* built(Base64Path path) noexcept {
  switch (path) {
    case Base64Path::kPortable:
      return &kPortable;
#ifdef QUORVANE_BASE64_X86
    case Base64Path::kSsse3:
      return &kBase64Ssse3;
    case Base64Path::kAvx2:
      return &kBase64Avx2;
#endif
#ifdef QUORVANE_BASE64_NEON
    case Base64Path::kNeon:
      return &kBase64Neon;
#endif
    default:
      return nullptr;
  }
}

// The dispatched path, null until the first call chooses it. Every thread that finds it null
// chooses the same one, so the race between them is harmless and needs no lock.
std::atomic<const Base64Kernels*> dispatched{nullptr};

}  // namespace

const char* base64PathName(Base64Path path) noexcept {
  switch (path) {
    case Base64Path::kPortable:
      return "portable";
    case Base64Path::kSsse3:
      return "ssse3";
    case Base64Path::kAvx2:
      return "avx2";
    case Base64Path::kNeon:
      return "neon";
  }
  return "unknown";
}

const Base64Kernels* base64Kernels(Base64Path path) noexcept {
  const Base64Kernels* kernels = built(path);
  return kernels != nullptr && cpuRuns(path) ? kernels : nullptr;
}

std::vector<Base64Path> base64PathsBuilt() {
  std::vector<Base64Path> paths;
  for (const Base64Path path :
       {Base64Path::kPortable, Base64Path::kSsse3, Base64Path::kAvx2, Base64Path::kNeon}) {
    if (built(path) != nullptr) paths.push_back(path);
  }
  return paths;
}

const Base64Kernels& base64Dispatched() noexcept {
  const Base64Kernels* chosen = dispatched.load(std::memory_order_relaxed);
  if (chosen == nullptr) {
    // The fastest first. Relaxed order is enough: what is published is a constant.
    for (const Base64Path path : {Base64Path::kAvx2, Base64Path::kSsse3, Base64Path::kNeon}) {
      if ((chosen = base64Kernels(path)) != nullptr) break;
    }
    if (chosen == nullptr) chosen = &kPortable;
    dispatched.store(chosen, std::memory_order_relaxed);
  }
  return *chosen;
}

Base64Path base64PathOf(const Base64Kernels& kernels) noexcept {
  return kernels.path;
}

std::size_t base64Padding(std::string_view text) noexcept {
  const auto isPad = [](char c) {
    // 1 when c is "=", else 0.
    const unsigned diff = static_cast<unsigned char>(c) ^ static_cast<unsigned char>('=');
    return (diff - 1U) >> 31;
  };
  const unsigned last = isPad(text[text.size() - 1]);
  const unsigned both = last & isPad(text[text.size() - 2]);
  return declassify(std::size_t{last + both});
}

std::string base64Encode(ByteView bytes, const Base64Kernels& path) {
  const auto size = base64EncodedSize(bytes.size());
  if (!size) throw std::length_error("base64Encode");
  std::string out(*size, '\0');
  Base64Writer writer(out.data(), path);
  writer.write(bytes);
  writer.finish();
  return out;
}

// One pass and one verdict: the full groups and the padded one are decoded before anything is
// judged.
std::optional<SecretBytes> base64Decode(std::string_view text, const Base64Kernels& path) {
  if (text.size() % 4 != 0) return std::nullopt;
  if (text.empty()) return SecretBytes();
  const std::size_t padding = base64Padding(text);
  const std::size_t groups = text.size() / 4;
  // Every byte is written below (whatever the verdict) before the result is read.
  SecretBytes out = unwrittenSecretBytes(3 * groups - padding);
  Bad bad;
  decodeGroups(reinterpret_cast<const unsigned char*>(text.data()), groups, padding, out.data(),
               bad, path);
  if (!valid(bad.any())) return std::nullopt;
  return out;
}

void Base64Writer::write(ByteView bytes) noexcept {
  const std::uint8_t* in = bytes.data();
  std::size_t n = bytes.size();
  if (n == 0) return;
  if (carried_ > 0) {
    // Complete the carried group first.
    SecretArray<3> group;
    group[0] = carry_[0];
    group[1] = carry_[1];
    group[2] = 0;
    while (carried_ < 3 && n > 0) {
      group[carried_++] = *in++;
      --n;
    }
    if (carried_ < 3) {
      carry_[0] = group[0];
      carry_[1] = group[1];
      return;
    }
    encodeGroup(group.data(), out_, *path_);
    out_ += 4;
    carried_ = 0;
  }
  const std::size_t groups = n / 3;
  encodeGroups(in, groups, out_, *path_);
  out_ += 4 * groups;
  in += 3 * groups;
  carried_ = n - 3 * groups;
  for (std::size_t i = 0; i < carried_; ++i) carry_[i] = in[i];
}

void Base64Writer::finish() noexcept {
  if (carried_ > 0) {
    encodeTail(carry_.data(), carried_, out_, *path_);
    out_ += 4;
    carried_ = 0;
  }
  carry_.wipe();
}

std::optional<Base64Reader> Base64Reader::open(std::string_view text,
                                               const Base64Kernels& path) noexcept {
  if (text.size() % 4 != 0) return std::nullopt;
  if (text.empty()) return Base64Reader(text, 0, path);
  const std::size_t padding = base64Padding(text);
  if (padding > 0) {
    std::uint32_t bad = 0;
    decodeGroup(reinterpret_cast<const unsigned char*>(text.data() + text.size() - 4), padding,
                bad);
    if (!valid(bad)) return std::nullopt;
  }
  return Base64Reader(text, padding, path);
}

std::uint32_t Base64Reader::readGroup(std::size_t g, std::uint8_t out[3]) const noexcept {
  std::uint32_t bad = 0;
  // The padded last group reads as zero bits where the "=" stand.
  storeGroup(out, decodeGroup(text_ + 4 * g, g < fullGroups_ ? 0 : padding_, bad), 3);
  return bad;
}

bool Base64Reader::read(std::size_t offset, std::size_t count, std::uint8_t* out) const noexcept {
  Bad bad;
  std::size_t g = offset / 3;
  // A range from a group's start to the end decodes as a whole text does.
  if (offset % 3 == 0 && offset + count == size_ && count > 0) {
    decodeGroups(text_ + 4 * g, fullGroups_ + (padding_ > 0 ? 1 : 0) - g, padding_, out, bad,
                 *path_);
    return valid(bad.any());
  }
  SecretArray<3> group;
  // A range that starts inside a group takes that group's last bytes.
  if (const std::size_t skip = offset % 3; skip != 0 && count > 0) {
    bad.groups |= readGroup(g++, group.data());
    const std::size_t take = count < 3 - skip ? count : 3 - skip;
    std::memcpy(out, group.data() + skip, take);
    out += take;
    count -= take;
  }
  std::size_t whole = count / 3;
  if (g + whole > fullGroups_) whole = fullGroups_ > g ? fullGroups_ - g : 0;
  decodeGroups(text_ + 4 * g, whole, 0, out, bad, *path_);
  g += whole;
  out += 3 * whole;
  count -= 3 * whole;
  // What is left is the first bytes of one more group.
  if (count > 0) {
    bad.groups |= readGroup(g, group.data());
    std::memcpy(out, group.data(), count);
  }
  return valid(bad.any());
}

}  // namespace quorvane::platform
