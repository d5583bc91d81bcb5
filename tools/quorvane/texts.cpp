#include "texts.hpp"

#include "secret_io.hpp"

#include <openssl/evp.h>
#include <unistd.h>
#include <quorvane/quorvane.hpp>

#include <memory>

namespace quorvane::tool {

namespace {

int base64Value(char c) noexcept {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// openAesEnvelope decrypts an AES envelope text (IV, then AES-256-CBC ciphertext with PKCS#7
// padding) under a key text; absent when either does not fit or the padding is wrong.
std::optional<Secret> openAesEnvelope(std::string_view envelopeText, std::string_view keyText) {
  Secret key(decodeBase64(keyText));
  const std::optional<std::string> envelope = decodeBase64(envelopeText);
  if (key.size() != 32 || !envelope || envelope->size() < 32 || envelope->size() % 16 != 0) {
    return std::nullopt;
  }
  const std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(
      EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  const auto* bytes = reinterpret_cast<const unsigned char*>(envelope->data());
  std::string plain(envelope->size(), '\0');
  auto* out = reinterpret_cast<unsigned char*>(plain.data());
  int first = 0;
  int last = 0;
  const bool opened =
      context &&
      EVP_DecryptInit_ex(context.get(), EVP_aes_256_cbc(), nullptr,
                         reinterpret_cast<const unsigned char*>(key.view().data()), bytes) == 1 &&
      EVP_DecryptUpdate(context.get(), out, &first, bytes + 16,
                        static_cast<int>(envelope->size() - 16)) == 1 &&
      EVP_DecryptFinal_ex(context.get(), out + first, &last) == 1;
  if (!opened) {
    wipe(plain);
    return std::nullopt;
  }
  OPENSSL_cleanse(plain.data() + first + last,
                  plain.size() - static_cast<std::size_t>(first + last));
  plain.resize(static_cast<std::size_t>(first + last));
  return Secret(std::move(plain));
}

// plainSeedDigest asks the library for the digest text of e-mail "_" password: the key part of
// a fresh plain seed of the same account.
std::optional<std::string> plainSeedDigest(const Account& account) {
  const Secret seed(Quorvane::encodeSeed(account.email, account.password));
  const Secret text(Quorvane::otpDecode(seed.view()));
  const std::size_t colon = text.view().rfind(':');
  if (colon == std::string_view::npos) return std::nullopt;
  return std::string(text.view().substr(colon + 1));
}

void describeAccount(Report& report, const Account& account) {
  report.field("email", "e-mail", account.email);
  report.field("password_length", "password", codePoints(account.password),
               "characters (not shown)");
}

}  // namespace

std::optional<std::string> decodeBase64(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::string out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    const bool lastGroup = i + 4 == text.size();
    const int padding =
        lastGroup ? (text[i + 3] == '=') + (text[i + 2] == '=' && text[i + 3] == '=') : 0;
    unsigned value = 0;
    for (std::size_t j = 0; j < 4; ++j) {
      const int digit = j >= 4 - static_cast<std::size_t>(padding) ? 0 : base64Value(text[i + j]);
      if (digit < 0) return std::nullopt;
      value = value << 6 | static_cast<unsigned>(digit);
    }
    out.push_back(static_cast<char>(value >> 16));
    if (padding < 2) out.push_back(static_cast<char>(value >> 8 & 0xFF));
    if (padding < 1) out.push_back(static_cast<char>(value & 0xFF));
    if ((padding == 1 && (value & 0xFF) != 0) || (padding == 2 && (value & 0xFFFF) != 0)) {
      return std::nullopt;
    }
  }
  return out;
}

bool isLowerHex(std::string_view text, std::size_t digits) noexcept {
  if (text.size() != digits) return false;
  for (const char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

bool isKeyText(std::string_view text) {
  if (text.size() != 44) return false;
  Secret bytes(decodeBase64(text));
  return bytes.size() == 32;
}

Account seedAccount(std::string_view base) noexcept {
  const std::size_t at = base.find('@');
  std::size_t split = base.find('_', at == std::string_view::npos ? 0 : at);
  if (split == std::string_view::npos) split = base.find('_');
  if (split == std::string_view::npos) return {base, {}};
  return {base.substr(0, split), base.substr(split + 1)};
}

Inspection inspectText(std::string_view text, std::optional<std::string_view> key) {
  Inspection found;
  Report& report = found.report;
  const auto kind = [&](std::string_view name, std::string_view description) {
    found.kind = std::string(name);
    report.field("kind", "kind", name);
    report.field("description", "what", description);
  };

  if (isKeyText(text)) {
    kind("key_text",
         "a key text: the Base64 text of 32 bytes (a plain seed's digest text has "
         "this form too)");
    report.masked("key", "key", text);
    return found;
  }
  if (isLowerHex(text, 64)) {
    kind("salt_or_client_hash",
         "a salt or a client hash: 64 lowercase hex digits for 32 bytes "
         "(the two have one form)");
    report.masked("value", "value", text);
    return found;
  }
  const Secret opened(Quorvane::otpDecode(text));
  if (opened.size() == 0) {
    kind("unknown",
         "not a Quorvane text: no known form, and it does not open as a one-time-pad "
         "envelope");
    return found;
  }
  const std::string_view content = opened.view();
  const std::size_t colon = content.rfind(':');

  if (colon != std::string_view::npos) {
    const std::string_view head = content.substr(0, colon);
    const std::string_view tail = content.substr(colon + 1);
    const bool digestForm = isKeyText(tail) && head.find('_') != std::string_view::npos;
    const Account account = seedAccount(head);
    const bool digestMatches = digestForm && plainSeedDigest(account) == tail;
    const Secret inner(digestMatches ? std::nullopt : Quorvane::otpDecode(tail));
    if (digestMatches || (digestForm && inner.size() == 0)) {
      kind("plain_seed",
           "a plain seed: a one-time-pad envelope of e-mail \"_\" password \":\" "
           "and the SHA-256 digest text of e-mail \"_\" password");
      describeAccount(report, account);
      report.field("digest", "digest", tail);
      report.field("digest_matches", "digest matches", digestMatches);
      return found;
    }
    if (inner.size() > 0) {
      kind("login_bearer_token",
           "a login bearer token: a one-time-pad envelope of the user id, "
           "\":\" and a one-time-pad envelope of the client hash");
      report.field("user_id", "user id", head);
      report.masked("client_hash", "client hash", inner.view());
      report.field("client_hash_form", "client hash form", isLowerHex(inner.view(), 64));
      return found;
    }
  } else {
    const std::optional<std::string> aes = decodeBase64(content);
    // A keyed seed text holds a 44-character key text, so its AES envelope (IV, then whole
    // blocks) has at least 64 bytes; a shorter one is some other text in an envelope.
    if (aes && aes->size() >= 64 && aes->size() % 16 == 0) {
      kind("keyed_seed",
           "a keyed seed: a one-time-pad envelope of an AES-256-CBC envelope of "
           "e-mail \"_\" password \":\" key text");
      report.field("aes_envelope_bytes", "AES envelope", aes->size(), "bytes");
      if (!key) {
        report.field("opened", "opened", std::string_view("no: give --key-file to open it"));
        return found;
      }
      const std::optional<Secret> seedText = openAesEnvelope(content, *key);
      report.field("opens_under_key", "opens under the key", seedText.has_value());
      if (!seedText) {
        report.field("key_part_matches", "key part matches", false);
        return found;
      }
      const std::string_view plain = seedText->view();
      const std::size_t keyColon = plain.rfind(':');
      describeAccount(report, seedAccount(plain.substr(0, keyColon)));
      bool matches = false;
      {
        // The library's own verdict; a cipher diagnostic goes to standard error.
        const LibraryOutputRedirect redirect(STDERR_FILENO);
        matches = Quorvane::decodeSeed(text, *key);
      }
      report.field("key_part_matches", "key part matches", matches);
      return found;
    }
  }
  kind("otp_envelope", "a one-time-pad envelope");
  if (isLowerHex(content, 64) || isKeyText(content)) {
    // A token's inner envelope holds a client hash; an envelope may hold a key text.
    report.field("content_form", "content form",
                 std::string_view(isKeyText(content) ? "key text" : "salt or client hash"));
    report.masked("content", "content", content);
  } else {
    report.field("content", "content", content);
    report.field("content_length", "content length", codePoints(content), "characters");
  }
  return found;
}

}  // namespace quorvane::tool
