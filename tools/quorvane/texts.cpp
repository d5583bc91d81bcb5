#include "texts.hpp"

#include <quorvane/quorvane.hpp>

#include <string>

#include "display.hpp"
#include "library.hpp"

namespace quorvane::tool {

namespace {

// KindText is a kind as `inspect` prints it: its short name and what it is.
struct KindText {
  std::string_view name;
  std::string_view what;
};

KindText kindText(Kind kind) noexcept {
  switch (kind) {
    case Kind::KeyText:
      return {"key_text", "a key text: the Base64 text of 32 bytes"};
    case Kind::SaltOrClientHash:
      return {"salt_or_client_hash",
              "a salt or a client hash: 64 lowercase hex digits for 32 bytes (the two have one "
              "form)"};
    case Kind::OtpEnvelope:
      return {"otp_envelope", "a one-time-pad envelope"};
    case Kind::PlainSeed:
      return {"plain_seed",
              "a plain seed: a one-time-pad envelope of e-mail \"_\" password \":\" and the "
              "SHA-256 digest text of e-mail \"_\" password"};
    case Kind::KeyedSeed:
      return {"keyed_seed",
              "a keyed seed: a one-time-pad envelope of an AES-256-CBC envelope of e-mail \"_\" "
              "password \":\" key text"};
    case Kind::LoginBearerToken:
      return {"login_bearer_token",
              "a login bearer token: a one-time-pad envelope of the user id, \":\" and a "
              "one-time-pad envelope of the client hash"};
  }
  return {};
}

Reading reading(Kind kind) {
  const KindText text = kindText(kind);
  Reading made{kind, Report()};
  made.report.field("kind", "kind", text.name);
  made.report.field("what", "what", text.what);
  return made;
}

// describeAccount shows e-mail "_" password: the e-mail, and the password as its length only.
// Nothing marks where the e-mail ends, so the split is a guess (the first "_" after the "@");
// every other split is listed too.
void describeAccount(Report& report, std::string_view account) {
  const std::size_t at = account.find('@');
  std::size_t guess = account.find('_', at == std::string_view::npos ? 0 : at);
  if (guess == std::string_view::npos) guess = account.find('_');
  const auto split = [&](Report& into, std::size_t underscore) {
    into.field("email", "e-mail", account.substr(0, underscore));
    into.count("password_length", "password", codePoints(account.substr(underscore + 1)),
               "character", "(not shown)");
  };
  if (guess == std::string_view::npos) {
    report.field("email", "e-mail", account);
    report.count("password_length", "password", 0, "character", "(no \"_\": none)");
    return;
  }
  split(report, guess);
  std::vector<Report> others;
  for (std::size_t other = account.find('_'); other != std::string_view::npos;
       other = account.find('_', other + 1)) {
    if (other == guess) continue;
    others.emplace_back();
    split(others.back(), other);
  }
  if (!others.empty()) report.list("other_splits", "or split as", std::move(others));
}

// plainSeedDigest asks the library for the digest text of `account` (e-mail "_" password): the
// key part of a fresh plain seed of it, whatever the split.
Secret plainSeedDigest(std::string_view account) {
  const std::size_t underscore = account.find('_');
  const Secret seed(
      Quorvane::encodeSeed(account.substr(0, underscore), account.substr(underscore + 1)));
  const Secret text(Quorvane::otpDecode(seed.view()));
  const std::size_t colon = text.view().rfind(':');
  Secret digest;
  if (colon != std::string_view::npos) digest.append(text.view().substr(colon + 1));
  return digest;
}

// showContent shows what an envelope holds: masked when it has the form of a key text or a
// client hash, in full otherwise.
void showContent(Report& report, std::string_view content) {
  if (isKeyText(content) || isLowerHex(content, kHexDigestLength)) {
    report.field("content_form", "content form",
                 std::string_view(isKeyText(content) ? "key text" : "salt or client hash"));
    report.masked("content", "content", content);
  } else {
    report.field("content", "content", content);
    report.count("content_length", "content length", codePoints(content), "character");
  }
}

// readKeyedSeed adds the keyed seed reading of an envelope that holds `content`, the Base64
// text of an AES envelope; true when it was checked to hold under `key`.
bool readKeyedSeed(std::string_view text, std::string_view content,
                   std::optional<std::string_view> key, std::size_t aesBytes,
                   std::vector<Reading>& readings) {
  Reading seed = reading(Kind::KeyedSeed);
  seed.report.count("aes_envelope_bytes", "AES envelope", aesBytes, "byte");
  if (!key) {
    seed.report.field("opened", "opened", std::string_view("no: give --key-file to open it"));
    readings.push_back(std::move(seed));
    return false;
  }
  // The library's whole check, so that nothing is claimed that it did not check; its cipher
  // diagnostic goes to the /dev/null that standard output now is.
  const bool verifies = Quorvane::decodeSeed(text, *key);
  seed.report.field("verifies", "verifies under the key", verifies);
  if (verifies) {
    const std::optional<platform::SecretBytes> plain = codecs::aesDecrypt(content, *key);
    const std::string_view seedText = plain ? platform::asText(*plain) : std::string_view();
    describeAccount(seed.report, seedText.substr(0, seedText.find(':')));
  }
  readings.push_back(std::move(seed));
  return verifies;
}

// readEnvelope adds the readings of an envelope that opens to `content`.
void readEnvelope(std::string_view text, std::string_view content,
                  std::optional<std::string_view> key, std::vector<Reading>& readings) {
  std::vector<Reading> found;
  const std::size_t colon = content.rfind(':');
  if (colon != std::string_view::npos) {
    const std::string_view head = content.substr(0, colon);
    const std::string_view tail = content.substr(colon + 1);
    if (isKeyText(tail) && head.find('_') != std::string_view::npos) {
      const Secret digest = plainSeedDigest(head);
      const bool matches = digest.view() == tail;
      Reading seed = reading(Kind::PlainSeed);
      describeAccount(seed.report, head);
      seed.report.field("digest", "digest", tail);
      seed.report.field("digest_matches", "digest matches", matches);
      if (matches) {
        readings.push_back(std::move(seed));
        return;
      }
      found.push_back(std::move(seed));
    }
    const Secret inner(Quorvane::otpDecode(tail));
    if (inner.size() > 0) {
      const bool hashForm = isLowerHex(inner.view(), kHexDigestLength);
      Reading token = reading(Kind::LoginBearerToken);
      token.report.field("user_id", "user id", head);
      token.report.masked("client_hash", "client hash", inner.view());
      token.report.field("client_hash_form", "client hash form", hashForm);
      if (hashForm && found.empty()) {
        readings.push_back(std::move(token));
        return;
      }
      found.push_back(std::move(token));
    }
  } else if (const std::optional<std::size_t> aesBytes = base64Size(content);
             aesBytes && *aesBytes >= kLeastKeyedSeedAesBytes && *aesBytes % kAesBlockBytes == 0) {
    // A keyed seed text holds a key text, so its AES envelope (IV, then whole blocks) has at
    // least 64 bytes; a shorter one is some other text in an envelope.
    if (readKeyedSeed(text, content, key, *aesBytes, found)) {
      readings.push_back(std::move(found.back()));
      return;
    }
  }
  Reading envelope = reading(Kind::OtpEnvelope);
  showContent(envelope.report, content);
  found.push_back(std::move(envelope));
  for (Reading& each : found) readings.push_back(std::move(each));
}

}  // namespace

bool isLowerHex(std::string_view text, std::size_t digits) noexcept {
  if (text.size() != digits) return false;
  for (const char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

std::string_view kindName(Kind kind) noexcept {
  return kindText(kind).name;
}

std::string_view kindDescription(Kind kind) noexcept {
  return kindText(kind).what;
}

bool Inspection::is(Kind kind) const noexcept {
  for (const Reading& each : readings) {
    if (each.kind == kind) return true;
  }
  return false;
}

bool Inspection::only(Kind kind) const noexcept {
  return readings.size() == 1 && readings.front().kind == kind;
}

std::string Inspection::kinds(std::string_view separator) const {
  std::string names;
  for (const Reading& each : readings) {
    names += (names.empty() ? "" : std::string(separator)) + std::string(kindName(each.kind));
  }
  return names;
}

Report Inspection::report() && {
  if (readings.size() == 1) return std::move(readings.front().report);
  Report out;
  if (readings.empty()) {
    out.field("kind", "kind", std::string_view("unknown"));
    out.field("what", "what",
              std::string_view("not a Quorvane text: no known form, and it does not open as a "
                               "one-time-pad envelope"));
    return out;
  }
  out.field("kind", "kind", std::string_view("ambiguous"));
  out.field(
      "what", "what",
      counted(readings.size(), "reading") + ", and nothing here tells them apart: " + kinds(", "));
  std::vector<Report> each;
  for (Reading& one : readings) each.push_back(std::move(one.report));
  out.list("readings", "reading", std::move(each));
  return out;
}

Inspection inspectText(std::string_view text, std::optional<std::string_view> key) {
  Inspection found;
  if (isKeyText(text)) {
    Reading keyText = reading(Kind::KeyText);
    keyText.report.masked("key", "key", text);
    found.readings.push_back(std::move(keyText));
  } else if (isLowerHex(text, kHexDigestLength)) {
    Reading hex = reading(Kind::SaltOrClientHash);
    hex.report.masked("value", "value", text);
    found.readings.push_back(std::move(hex));
  }
  const Secret opened(Quorvane::otpDecode(text));
  if (opened.size() > 0) readEnvelope(text, opened.view(), key, found.readings);
  return found;
}

}  // namespace quorvane::tool
