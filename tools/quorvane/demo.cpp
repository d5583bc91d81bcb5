/*
 * Runs a fixed sample account through the library's operations and gathers the results as titled
 * sections of one report. Later steps reuse what earlier ones made: the salt feeds the client
 * hash, the key seals the keyed seed, and the hash goes into the bearer token, so the steps can't
 * be reordered freely. Each step fills its own report and hands it over through Demo, which also
 * remembers whether a check has failed. Missing random material or a missing envelope ends the run
 * at once, while a failed check lets the remaining steps run and raises Absent at the end.
 */
#include "demo.hpp"

#include <quorvane/quorvane.hpp>

#include <string>
#include <utility>

#include "display.hpp"
#include "library.hpp"
#include "secret_io.hpp"
#include "texts.hpp"

namespace quorvane::tool {

namespace {

// Demo collects the steps of `quorvane demo` and whether every check held.
class Demo {
 public:
  // Keeps only a reference, so the report must outlive the Demo.
  explicit Demo(Report& out) : out_(out) {}
  void step(std::string_view key, std::string_view title, Report&& report) {
    out_.section(key, title, std::move(report));
  }
  // Returns its argument unchanged so that a call can sit inside a field() and record the result
  // as it is shown. One false sticks: after true, false, true, allHold_ is still false.
  bool check(bool holds) {
    allHold_ = allHold_ && holds;
    return holds;
  }
  bool allHold() const noexcept { return allHold_; }

 private:
  Report& out_;
  bool allHold_ = true;
};

}  // namespace

void demoCommand(Report& out) {
  const std::string email = "Ada.Lovelace@example.com";
  const Secret sample(std::string("correct horse battery staple"));
  const std::string userId = "42";
  const std::string note = "hello, Quorvane";
  Demo demo(out);

  Report account;
  account.field("email", "e-mail", email);
  // Counts code points rather than bytes; the sample gives 28.
  account.count("password_length", "password", codePoints(sample.view()), "character",
                "(a sample; not shown here, but the plain seed of step 4 opens to it)");
  account.field("user_id", "user id", userId);
  demo.step("account", "The sample account", std::move(account));

  const std::optional<std::string> salt = Quorvane::generateSalt();
  const Secret key(Quorvane::generateRandomAESKeyString());
  const Secret otherKey(Quorvane::generateRandomAESKeyString());
  // The keys are Secrets, not optionals, so a failed draw is recognised by size zero. This has to
  // come before *salt is read below.
  if (!salt || key.size() == 0 || otherKey.size() == 0) throw Absent{"the random source failed"};
  Report fresh;
  fresh.field("salt", "salt (generateSalt)", *salt);
  fresh.masked("key", "key text (generateRandomAESKeyString)", key.view());
  fresh.field("who_can_open", "who can open it",
              "the salt is not a secret; the key text is: whoever holds it opens every keyed seed "
              "made under it (shown masked)");
  demo.step("random", "1. Fresh random material", std::move(fresh));

  const Secret hash(Quorvane::computeClientHash(email, sample.view(), *salt));
  // Same password and salt, but an e-mail with leading spaces, other capitals and a trailing
  // newline, so equal hashes show that those differences are normalised away.
  const Secret again(
      Quorvane::computeClientHash("  ada.lovelace@EXAMPLE.com\n", sample.view(), *salt));
  Report hashing;
  hashing.masked("client_hash", "client hash (computeClientHash)", hash.view());
  hashing.field("who_can_open", "who can open it",
                "nobody: it is a one-way hash; it goes into login bearer tokens, so it is kept "
                "like a secret (shown masked)");
  // The hex test comes first because two failed hashes would both be empty and compare equal.
  hashing.field(
      "same_for_trimmed_lowercased_email", "same for \"  ada.lovelace@EXAMPLE.com\\n\"",
      demo.check(isLowerHex(hash.view(), kHexDigestLength) && hash.view() == again.view()));
  demo.step("client_hash", "2. Client hash of e-mail, password and salt", std::move(hashing));

  const std::optional<std::string> envelope = Quorvane::otpEncode(note);
  if (!envelope) throw Absent{"the pad source failed"};
  const std::optional<std::string> opened = Quorvane::otpDecode(*envelope);
  Report otp;
  otp.field("text", "text", note);
  otp.field("envelope", "envelope (otpEncode)", *envelope);
  otp.field("who_can_open", "who can open it",
            "anyone who holds it: the pad travels inside the envelope, which hides the text only "
            "from whoever does not have the whole envelope");
  otp.field("opened", "opened (otpDecode)", opened.value_or("(absent)"));
  // An absent optional never equals a string, so a failed decode counts as a failed check.
  otp.field("round_trip", "round trip", demo.check(opened == note));
  demo.step("otp", "3. One-time-pad envelope", std::move(otp));

  const Secret plain(Quorvane::encodeSeed(email, sample.view()));
  const std::optional<std::string> digest = Quorvane::decodeSeed(plain.view());
  const Inspection plainSeen = inspectText(plain.view(), std::nullopt);
  Report plainSeed;
  plainSeed.field("seed", "seed (encodeSeed)", plain.view());
  plainSeed.field("who_can_open", "who can open it",
                  "anyone who holds it: it opens to the e-mail and the password, so the seed "
                  "shown here gives away the sample password");
  plainSeed.field("digest", "digest text (decodeSeed)", digest.value_or("(absent)"));
  // The order matters: only() must hold before front() is read, since readings may be empty.
  plainSeed.field("digest_matches", "digest matches the account",
                  demo.check(plainSeen.only(Kind::PlainSeed) &&
                             plainSeen.readings.front().report.yes("digest_matches")));
  demo.step("plain_seed", "4. Plain seed", std::move(plainSeed));

  // A wrong key makes the library print a cipher diagnostic on standard output, which is
  // /dev/null while the command runs.
  const Secret keyed(Quorvane::encodeSeed(email, sample.view(), key.view()));
  const bool verifies = Quorvane::decodeSeed(keyed.view(), key.view());
  const bool verifiesUnderOther = Quorvane::decodeSeed(keyed.view(), otherKey.view());
  Report keyedSeed;
  keyedSeed.field("seed", "seed (encodeSeed with the key)", keyed.view());
  keyedSeed.field("who_can_open", "who can open it",
                  "only a holder of the key text of step 1: it opens to the e-mail, the password "
                  "and the key text");
  keyedSeed.field("verifies", "verifies under its key (decodeSeed)", demo.check(verifies));
  // Negated twice because the expected answer is no. With verifiesUnderOther false, check receives
  // true and the field shows false; with it true, the check fails and the field shows true.
  keyedSeed.field("verifies_under_other_key", "verifies under another key",
                  !demo.check(!verifiesUnderOther));
  demo.step("keyed_seed", "5. Keyed seed", std::move(keyedSeed));

  const Secret token(Quorvane::computeLoginBearerToken(userId, hash.view()));
  const Inspection tokenSeen = inspectText(token.view(), std::nullopt);
  // Any other reading leaves an empty view, which can't equal "42", so the check below fails.
  const std::string_view seenUser = tokenSeen.only(Kind::LoginBearerToken)
                                        ? tokenSeen.readings.front().report.text("user_id")
                                        : std::string_view();
  const Secret outer(Quorvane::otpDecode(token.view()));
  // Splits at the last colon, so a colon within the user id would do no harm. For "42:" followed
  // by the inner envelope, colon is 2 and the envelope starts at 3. A token that did not open has
  // no colon and leaves inner empty.
  const std::size_t colon = outer.view().rfind(':');
  const Secret inner(colon == std::string_view::npos
                         ? std::nullopt
                         : Quorvane::otpDecode(outer.view().substr(colon + 1)));
  Report bearer;
  bearer.field("token", "token (computeLoginBearerToken)", token.view());
  bearer.field("who_can_open", "who can open it",
               "anyone who holds it: it opens to the user id and the client hash");
  bearer.field("user_id", "opened: user id", seenUser);
  // The size test keeps an absent inner text from matching an empty hash.
  bearer.field("client_hash_matches", "opened: client hash matches",
               demo.check(seenUser == userId && inner.size() > 0 && inner.view() == hash.view()));
  demo.step("token", "6. Login bearer token", std::move(bearer));

  Report recognised;
  // Holds views only, so the strings and Secrets made above must stay alive and unchanged through
  // the loop.
  struct Sample {
    const char* name;
    std::string_view text;
    std::optional<std::string_view> key;
    Kind kind;
  };
  // Only the keyed seed comes with a key; the other texts must be recognised without one.
  const Sample samples[] = {{"salt", *salt, std::nullopt, Kind::SaltOrClientHash},
                            {"key", key.view(), std::nullopt, Kind::KeyText},
                            {"envelope", *envelope, std::nullopt, Kind::OtpEnvelope},
                            {"plain_seed", plain.view(), std::nullopt, Kind::PlainSeed},
                            {"keyed_seed", keyed.view(), key.view(), Kind::KeyedSeed},
                            {"token", token.view(), std::nullopt, Kind::LoginBearerToken}};
  for (const Sample& each : samples) {
    // A key text may also open as the envelope of a 16-byte text (seldom: its bytes must be
    // UTF-8); the check is that the expected kind is among the readings.
    const Inspection seen = inspectText(each.text, each.key);
    demo.check(seen.is(each.kind));
    const std::string kinds = seen.kinds(" or ");
    recognised.field(each.name, each.name, kinds.empty() ? "unknown" : kinds);
  }
  demo.step("inspect", "7. What `quorvane inspect` calls each text", std::move(recognised));
  Report names;
  for (const Kind kind : kKinds) names.field(kindName(kind), kindName(kind), kindDescription(kind));
  demo.step("kind_names", "The kind names of step 7", std::move(names));

  // Written before the throw, so the report carries the verdict even when a check failed.
  out.field("all_checks_hold", "all checks hold", demo.allHold());
  if (!demo.allHold()) throw Absent{"a demo check failed"};
}

}  // namespace quorvane::tool
