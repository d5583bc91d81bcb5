#include "calls.hpp"

#include <string.h>  // explicit_bzero

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>

#include "quorvane/quorvane.h"
#include "quorvane/quorvane.hpp"
#include "test_allocator.hpp"

namespace quorvane::test {
namespace {

const std::string kKey = "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=";
const std::string kEmail = "someone.with.a.long.address@example.com";
const std::string kPassword = "a password long enough for the heap";

// Outside ASCII, the e-mail is lowercased through UTF-16 buffers.
const std::string kNonAsciiEmail = " J\xC3\x9CRGEN.with.a.long.address@Example.com\n";
const std::string kNonAsciiPassword =
    "ein Passwort mit \xC3\xA4, \xC3\xB6 und \xC3\xBC, lang genug";
// A key text of many Ks, and a password whose ":" makes its tail the seed's second field: the
// key spelt with KELVIN SIGN (U+212A) for each K. That field is canonically equivalent to the
// key, so the keyed check holds, but it is not ASCII, so the check normalises both texts.
const std::string kKelvinKey = std::string(42, 'K') + "E=";

std::string kelvinPassword() {
  std::string password = "p:";
  for (const char c : kKelvinKey) {
    password += c == 'K' ? std::string("\xE2\x84\xAA") : std::string(1, c);
  }
  return password + ":";
}

struct Inputs {
  std::string keyedSeed = Quorvane::encodeSeed(kEmail, kPassword, kKey).value();
  std::string plainSeed = Quorvane::encodeSeed(kEmail, kPassword).value();
  std::string envelope = Quorvane::otpEncode(kPassword).value();
  std::string clientHash = Quorvane::computeClientHash(kEmail, kPassword, "salt").value();
  // Long seeds are opened in pieces, their field gathered as it comes.
  std::string longPassword = std::string(5000, 'L');
  std::string longKeyedSeed = Quorvane::encodeSeed(kEmail, longPassword, kKey).value();
  std::string longPlainSeed = Quorvane::encodeSeed(kEmail, longPassword).value();
  std::string kelvinSeed = Quorvane::encodeSeed(kEmail, kelvinPassword(), kKelvinKey).value();
  // A token whose user id is not ASCII and whose client hash is long: both opened on the heap.
  std::string token =
      Quorvane::computeLoginBearerToken(kNonAsciiEmail, std::string(5000, 'h')).value();
  // A long envelope with a character outside the alphabet near its end: refused only once most
  // of it has been opened into the result.
  std::string longEnvelopeBadAtEnd = [this] {
    std::string refused = longPlainSeed;
    refused[refused.size() - 6] = '*';
    return refused;
  }();
};

// delivered copies a C result out and releases it, as its caller would.
Result delivered(int status, char* out) {
  if (status != 0 || out == nullptr) return std::nullopt;
  Result copy;
  {
    const AllocatorPause pause;
    copy = std::string(out);
  }
  quorvane_free(out);
  return copy;
}

// joined copies an opened token's two texts out, as "user id:client hash", and wipes them, as a
// caller holding a secret must.
Result joined(std::optional<LoginBearerToken> opened) {
  if (!opened) return std::nullopt;
  Result copy;
  {
    const AllocatorPause pause;
    copy = opened->userId + ":" + opened->clientHash;
  }
  explicit_bzero(opened->userId.data(), opened->userId.size());
  explicit_bzero(opened->clientHash.data(), opened->clientHash.size());
  return copy;
}

// verdict turns the Boolean into a result: present when true.
Result verdict(bool verified) {
  if (!verified) return std::nullopt;
  return "true";
}

// intoCallersRoom runs a `_to` function of the C interface into storage of its caller's: room
// from operator new, as a binding's string takes it from its own heap. A delivered result is the
// caller's, who copies it out and wipes it, as a caller holding a secret must; room that was not
// delivered into is released as it is, since the library wiped it.
Result intoCallersRoom(const std::function<int(const quorvane_result_storage*)>& call) {
  struct Room {
    char* bytes = nullptr;
    std::size_t length = 0;
  };
  Room room;
  const quorvane_result_storage storage{
      [](void* context, std::size_t n) -> char* {
        auto* r = static_cast<Room*>(context);
        r->bytes = static_cast<char*>(::operator new(n + 1, std::nothrow));
        r->length = n;
        return r->bytes;
      },
      &room};
  const int status = call(&storage);
  Result copy;
  if (status == 0 && room.bytes != nullptr) {
    {
      const AllocatorPause pause;
      copy = std::string(room.bytes, room.length);
    }
    explicit_bzero(room.bytes, room.length);
  }
  ::operator delete(room.bytes);
  return copy;
}

// CTextCall is a text function of the C interface with its arguments bound but for `out`, and
// its `_to` form with the same arguments but for the storage.
struct CTextCall {
  std::string name;
  std::function<int(char** out)> call;
  std::function<int(const quorvane_result_storage*)> to;
};

std::vector<CTextCall> cTextCalls(const std::shared_ptr<const Inputs>& in) {
  using Storage = const quorvane_result_storage*;
  return {
      {"quorvane_generate_random_aes_key_string",
       [](char** out) { return quorvane_generate_random_aes_key_string(out, nullptr); },
       quorvane_generate_random_aes_key_string_to},
      {"quorvane_generate_salt", [](char** out) { return quorvane_generate_salt(out, nullptr); },
       quorvane_generate_salt_to},
      {"quorvane_compute_client_hash",
       [](char** out) {
         return quorvane_compute_client_hash(kEmail.data(), kEmail.size(), kPassword.data(),
                                             kPassword.size(), "salt", 4, out, nullptr);
       },
       [](Storage s) {
         return quorvane_compute_client_hash_to(kEmail.data(), kEmail.size(), kPassword.data(),
                                                kPassword.size(), "salt", 4, s);
       }},
      {"quorvane_otp_encode",
       [](char** out) {
         return quorvane_otp_encode(kPassword.data(), kPassword.size(), out, nullptr);
       },
       [](Storage s) { return quorvane_otp_encode_to(kPassword.data(), kPassword.size(), s); }},
      {"quorvane_otp_decode",
       [in](char** out) {
         const auto& t = in->envelope;
         return quorvane_otp_decode(t.data(), t.size(), out, nullptr);
       },
       [in](Storage s) {
         return quorvane_otp_decode_to(in->envelope.data(), in->envelope.size(), s);
       }},
      {"quorvane_encode_seed",
       [](char** out) {
         return quorvane_encode_seed(kEmail.data(), kEmail.size(), kPassword.data(),
                                     kPassword.size(), out, nullptr);
       },
       [](Storage s) {
         return quorvane_encode_seed_to(kEmail.data(), kEmail.size(), kPassword.data(),
                                        kPassword.size(), s);
       }},
      {"quorvane_encode_seed_with_key",
       [](char** out) {
         return quorvane_encode_seed_with_key(kEmail.data(), kEmail.size(), kPassword.data(),
                                              kPassword.size(), kKey.data(), kKey.size(), out,
                                              nullptr);
       },
       [](Storage s) {
         return quorvane_encode_seed_with_key_to(kEmail.data(), kEmail.size(), kPassword.data(),
                                                 kPassword.size(), kKey.data(), kKey.size(), s);
       }},
      {"quorvane_decode_seed",
       [in](char** out) {
         const auto& t = in->plainSeed;
         return quorvane_decode_seed(t.data(), t.size(), out, nullptr);
       },
       [in](Storage s) {
         return quorvane_decode_seed_to(in->plainSeed.data(), in->plainSeed.size(), s);
       }},
      {"quorvane_compute_login_bearer_token",
       [in](char** out) {
         const auto& h = in->clientHash;
         return quorvane_compute_login_bearer_token(kEmail.data(), kEmail.size(), h.data(),
                                                    h.size(), out, nullptr);
       },
       [in](Storage s) {
         const auto& h = in->clientHash;
         return quorvane_compute_login_bearer_token_to(kEmail.data(), kEmail.size(), h.data(),
                                                       h.size(), s);
       }},
  };
}

// notUtf8Envelope returns the envelope of a text of `length` bytes with the top bit of byte
// `flipped` flipped: a lone non-ASCII byte among ASCII ones, so the text is not UTF-8. The flip
// is made in the first character of that byte's group in the masked half, which holds the
// byte's top six bits.
std::string notUtf8Envelope(std::size_t length, std::size_t flipped) {
  static const std::string kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string envelope = Quorvane::otpEncode(std::string(length, 'a')).value();
  const std::size_t byte = length + flipped;
  if (byte % 3 != 0) throw std::logic_error("the flipped byte must start its group");
  char& c = envelope[byte / 3 * 4];
  c = kAlphabet[kAlphabet.find(c) ^ 32U];
  return envelope;
}

}  // namespace

std::vector<Call> everyCall() {
  const auto in = std::make_shared<const Inputs>();
  std::vector<Call> calls = {
      {"generateRandomAESKeyString", [] { return Quorvane::generateRandomAESKeyString(); }},
      {"generateSalt", [] { return Quorvane::generateSalt(); }},
      {"computeClientHash", [] { return Quorvane::computeClientHash(kEmail, kPassword, "salt"); }},
      {"otpEncode", [] { return Quorvane::otpEncode(kPassword); }},
      {"otpDecode", [in] { return Quorvane::otpDecode(in->envelope); }},
      {"encodeSeed(email, password)", [] { return Quorvane::encodeSeed(kEmail, kPassword); }},
      {"encodeSeed(email, password, hashKey)",
       [] { return Quorvane::encodeSeed(kEmail, kPassword, kKey); }},
      {"decodeSeed(otpKey)", [in] { return Quorvane::decodeSeed(in->plainSeed); }},
      {"decodeSeed(otpKey, hashKey)",
       [in] { return verdict(Quorvane::decodeSeed(in->keyedSeed, kKey)); }},
      {"computeLoginBearerToken",
       [in] { return Quorvane::computeLoginBearerToken(kEmail, in->clientHash); }},
      {"encodeSeed(email, long password, hashKey)",
       [in] { return Quorvane::encodeSeed(kEmail, in->longPassword, kKey); }},
      {"otpDecode(long)", [in] { return Quorvane::otpDecode(in->longPlainSeed); }},
      {"decodeSeed(long otpKey)", [in] { return Quorvane::decodeSeed(in->longPlainSeed); }},
      {"decodeSeed(long otpKey, hashKey)",
       [in] { return verdict(Quorvane::decodeSeed(in->longKeyedSeed, kKey)); }},
      {"computeClientHash(non-ASCII e-mail and password)",
       [] { return Quorvane::computeClientHash(kNonAsciiEmail, kNonAsciiPassword, "salt"); }},
      {"encodeSeed(non-ASCII e-mail and password, hashKey)",
       [] { return Quorvane::encodeSeed(kNonAsciiEmail, kNonAsciiPassword, kKey); }},
      {"decodeSeed(otpKey with a non-ASCII second field, hashKey)",
       [in] { return verdict(Quorvane::decodeSeed(in->kelvinSeed, kKelvinKey)); }},
      {"openLoginBearerToken", [in] { return joined(Quorvane::openLoginBearerToken(in->token)); }},
  };
  for (const CTextCall& c : cTextCalls(in)) {
    calls.push_back({c.name, [call = c.call] {
                       char* out = nullptr;
                       const int status = call(&out);
                       return delivered(status, out);
                     }});
    calls.push_back({c.name + "_to", [to = c.to] { return intoCallersRoom(to); }});
  }
  calls.push_back({"quorvane_open_login_bearer_token", [in] {
                     char* id = nullptr;
                     char* hash = nullptr;
                     const auto& t = in->token;
                     if (quorvane_open_login_bearer_token(t.data(), t.size(), &id, nullptr, &hash,
                                                          nullptr) != 0) {
                       return Result();
                     }
                     Result copy;
                     {
                       const AllocatorPause pause;
                       copy = std::string(id) + ":" + hash;
                     }
                     quorvane_free(id);
                     quorvane_free(hash);
                     return copy;
                   }});
  calls.push_back({"quorvane_encode_seed_with_key_sink", [] {
                     return intoCallersRoom([](const quorvane_result_storage* s) {
                       return quorvane_encode_seed_with_key_sink(
                           kEmail.data(), kEmail.size(), kPassword.data(), kPassword.size(),
                           kKey.data(), kKey.size(), s, nullptr);
                     });
                   }});
  calls.push_back({"quorvane_decode_seed_with_key_sink(long otpKey)", [in] {
                     const auto& t = in->longKeyedSeed;
                     return verdict(quorvane_decode_seed_with_key_sink(t.data(), t.size(),
                                                                       kKey.data(), kKey.size(),
                                                                       nullptr) == 1);
                   }});
  calls.push_back({"quorvane_decode_seed_with_key", [in] {
                     const auto& t = in->keyedSeed;
                     return verdict(quorvane_decode_seed_with_key(t.data(), t.size(), kKey.data(),
                                                                  kKey.size()) == 1);
                   }});
  return calls;
}

std::vector<Call> everyRefusedCall() {
  // Far more decoded bytes than are opened on the stack, and a few, opened whole on the stack
  // and unmasked into the result.
  const auto envelope = std::make_shared<const std::string>(notUtf8Envelope(5000, 4000));
  const auto shortEnvelope = std::make_shared<const std::string>(notUtf8Envelope(40, 11));
  return {
      {"otpDecode(long, not UTF-8)", [envelope] { return Quorvane::otpDecode(*envelope); }},
      {"otpDecode(short, not UTF-8)",
       [shortEnvelope] { return Quorvane::otpDecode(*shortEnvelope); }},
      {"quorvane_otp_decode(long, not UTF-8)",
       [envelope] {
         char* out = nullptr;
         const int status = quorvane_otp_decode(envelope->data(), envelope->size(), &out, nullptr);
         return delivered(status, out);
       }},
      {"quorvane_otp_decode_to(long, not UTF-8)",
       [envelope] {
         return intoCallersRoom([&](const quorvane_result_storage* s) {
           return quorvane_otp_decode_to(envelope->data(), envelope->size(), s);
         });
       }},
  };
}

std::vector<Call> everyUndeliveredCall() {
  const auto in = std::make_shared<const Inputs>();
  std::vector<Call> calls = {
      {"otpDecode(long, refused at its end)",
       [in] { return Quorvane::otpDecode(in->longEnvelopeBadAtEnd); }},
      {"quorvane_otp_decode(long, refused at its end)",
       [in] {
         char* out = nullptr;
         const auto& t = in->longEnvelopeBadAtEnd;
         return delivered(quorvane_otp_decode(t.data(), t.size(), &out, nullptr), out);
       }},
      {"quorvane_otp_decode_to(long, refused at its end)",
       [in] {
         return intoCallersRoom([&](const quorvane_result_storage* s) {
           const auto& t = in->longEnvelopeBadAtEnd;
           return quorvane_otp_decode_to(t.data(), t.size(), s);
         });
       }},
  };
  for (const CTextCall& c : cTextCalls(in)) {
    calls.push_back({c.name + " with out NULL", [call = c.call] {
                       return call(nullptr) == 0 ? Result("delivered") : std::nullopt;
                     }});
    // The result's block is the call's last allocation: one call counts them, a second fails
    // the last.
    calls.push_back({c.name + " whose result's block is not allocated", [call = c.call] {
                       char* out = nullptr;
                       std::size_t allocations = 0;
                       {
                         const FailingAllocation none(SIZE_MAX);
                         if (call(&out) != 0) return Result("not delivered without a failure");
                         allocations = none.allocations();
                         quorvane_free(out);
                       }
                       const FailingAllocation last(allocations - 1);
                       out = nullptr;
                       const int status = call(&out);
                       if (last.triggered()) return delivered(status, out);
                       if (status == 0) quorvane_free(out);
                       return Result("the last allocation did not fail");
                     }});
    calls.push_back({c.name + "_to with storage NULL", [to = c.to] {
                       return to(nullptr) == 0 ? Result("delivered") : std::nullopt;
                     }});
    calls.push_back({c.name + "_to whose storage refuses", [to = c.to] {
                       const quorvane_result_storage refusing{
                           [](void*, std::size_t) -> char* { return nullptr; }, nullptr};
                       return to(&refusing) == 0 ? Result("delivered") : std::nullopt;
                     }});
  }
  return calls;
}

}  // namespace quorvane::test
