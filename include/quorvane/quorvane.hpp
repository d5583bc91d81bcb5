// Quorvane: credential texts for client applications.
//
// Every operation is a static member of `Quorvane`, runs to completion on the caller's thread,
// keeps nothing between calls and never throws. Arguments are UTF-8 text; an argument that is
// not valid UTF-8 makes the result absent (or `false`), and so does one whose result would be
// longer than size_t counts (past about 1.5 GiB of text on a 32-bit target). Text results are
// `std::optional`: an empty optional is the only failure report, and it carries no reason.
#ifndef QUORVANE_QUORVANE_HPP
#define QUORVANE_QUORVANE_HPP

#include <optional>
#include <string>
#include <string_view>

#include <quorvane/export.h>
#include <quorvane/version.h>  // QUORVANE_VERSION_MAJOR, _MINOR and _PATCH

// QuorvaneVersionNumber is the library's version, 1.0.
extern "C" QUORVANE_API const double QuorvaneVersionNumber;

// QuorvaneVersionString holds the bytes of the build's identification line, ending in a line
// feed and then a NUL.
extern "C" QUORVANE_API const unsigned char QuorvaneVersionString[];

// LoginBearerToken is what an opened login bearer token holds. Like every result it is a plain
// std::string pair, which the library cannot wipe when it goes: a caller holding a secret in one
// wipes it itself.
struct QUORVANE_API LoginBearerToken {
  std::string userId;
  std::string clientHash;
};

class QUORVANE_API Quorvane final {
 public:
  Quorvane() = delete;

  // generateRandomAESKeyString returns a fresh key text: the Base64 text of 32 random bytes from
  // the OS CSPRNG, 44 characters ending in "=". Absent only when the OS random source fails
  // (predictable bytes would be a failure reported as success).
  [[nodiscard]] static std::optional<std::string> generateRandomAESKeyString() noexcept;

  // generateSalt returns a fresh salt text: 64 lowercase hex digits for 32 random bytes from the
  // OS CSPRNG. Absent only when the OS random source fails.
  [[nodiscard]] static std::optional<std::string> generateSalt() noexcept;

  // computeClientHash returns the client hash: 64 lowercase hex digits of SHA-256 applied eight
  // times to the e-mail (trimmed of Unicode whitespace and line breaks at both ends, then
  // lowercased by the Unicode default mapping), "_", the password and the salt, the last two used
  // unchanged; each later round hashes the raw 32 bytes of the one before. The same arguments
  // always give the same hash. Absent only when an argument is not valid UTF-8, or when an e-mail
  // that is not pure ASCII is too long (2^31 UTF-16 units or more) to be lowercased.
  // Lowercasing uses the Unicode version of the linked ICU (u_getUnicodeVersion; 15.0 for ICU
  // 72): a letter newer than that lowercases to itself, so an e-mail holding one may hash
  // differently in a peer with newer Unicode data.
  [[nodiscard]] static std::optional<std::string> computeClientHash(std::string_view email,
                                                                    std::string_view password,
                                                                    std::string_view salt) noexcept;

  // otpEncode returns the one-time-pad envelope of `text`: the Base64 text of a fresh random pad
  // as long as the text's UTF-8 bytes, followed by those bytes XORed with the pad. The envelope
  // carries its own pad, so it hides the text from casual view only: anyone holding the
  // envelope can open it. Absent when `text` is not valid UTF-8 or the pad cannot be drawn. The
  // empty text gives the empty envelope.
  [[nodiscard]] static std::optional<std::string> otpEncode(std::string_view text) noexcept;

  // otpDecode returns the text held by a one-time-pad envelope. Absent when `text` is not strict
  // Base64, decodes to fewer than 2 bytes, or does not unmask to valid UTF-8. Any envelope of an
  // odd length L opens as its first L - 1 bytes.
  [[nodiscard]] static std::optional<std::string> otpDecode(std::string_view text) noexcept;

  // encodeSeed returns a plain seed: the one-time-pad envelope of e-mail "_" password ":" and the
  // Base64 SHA-256 digest of e-mail "_" password, all used exactly as given. Like every
  // one-time-pad envelope it hides the password from casual view only. Absent when an argument
  // is not valid UTF-8 or the pad cannot be drawn.
  [[nodiscard]] static std::optional<std::string> encodeSeed(std::string_view email,
                                                             std::string_view password) noexcept;

  // encodeSeed returns a keyed seed: the one-time-pad envelope of the AES-256-CBC envelope, under
  // `hashKey`, of e-mail "_" password ":" hashKey. `hashKey` must be a key text (the Base64 text
  // of exactly 32 bytes, as generateRandomAESKeyString makes). The AES envelope keeps the
  // password from whoever lacks the key but is unauthenticated: it does not detect tampering.
  // Absent when the key text is not usable, an argument is not valid UTF-8, the cipher fails
  // (which prints "Encryption failed with status: " and the status as one line on standard
  // output) or a random source fails.
  [[nodiscard]] static std::optional<std::string> encodeSeed(std::string_view email,
                                                             std::string_view password,
                                                             std::string_view hashKey) noexcept;

  // decodeSeed returns the second ":"-separated field of the text inside a seed's one-time-pad
  // envelope, unchecked: for a plain seed whose e-mail and password hold no ":", the digest text.
  // Absent when the envelope does not open or its text holds no ":".
  [[nodiscard]] static std::optional<std::string> decodeSeed(std::string_view otpKey) noexcept;

  // decodeSeed tells whether the keyed seed `otpKey` opens under the key text `hashKey` and its
  // second field is canonically equivalent to `hashKey` (compared in constant time). False on
  // any failure. A ciphertext that does not decrypt under the key prints "Decryption failed with
  // status: " and the status as one line on standard output. That line appears for a bad
  // padding and for nothing else, so a verifier must never let the party who submits seeds see
  // its standard output, nor how long a failed check took: with either, that party can open a
  // seed, and the key text it holds, without the key (a padding oracle).
  [[nodiscard]] static bool decodeSeed(std::string_view otpKey, std::string_view hashKey) noexcept;

  // computeLoginBearerToken returns the login bearer token: the one-time-pad envelope of userId,
  // ":" and the one-time-pad envelope of clientHash, with independent pads; both arguments are
  // used as given. Anyone holding the token can open both layers. Absent when an argument is not
  // valid UTF-8 or a pad cannot be drawn.
  [[nodiscard]] static std::optional<std::string> computeLoginBearerToken(
      std::string_view userId, std::string_view clientHash) noexcept;

  // openLoginBearerToken opens a login bearer token: it opens the token's one-time-pad envelope,
  // splits the text at its last ":" and opens what follows as the envelope of the client hash.
  // Opening proves nothing: a token is not authenticated, and anyone holding one (or a client
  // hash) can open it (or build one). Absent when either envelope does not open (the inner one
  // of a token built for an empty client hash among them) or the opened text holds no ":".
  [[nodiscard]] static std::optional<LoginBearerToken> openLoginBearerToken(
      std::string_view token) noexcept;
};

#endif  // QUORVANE_QUORVANE_HPP
