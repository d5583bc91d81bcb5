// quorvane: makes and inspects every Quorvane credential text from a shell.
#include <unistd.h>
#include <CLI/CLI.hpp>
#include <quorvane/quorvane.hpp>

#include <fcntl.h>

#include <cstdio>
#include <functional>
#include <iostream>
#include <string>

#include "report.hpp"
#include "secret_io.hpp"
#include "texts.hpp"

namespace quorvane::tool {
namespace {

constexpr int kSuccess = 0;
constexpr int kAbsent = 1;
constexpr int kUsage = 2;

// Options holds what the command line said; secrets never come from it.
struct Options {
  bool json = false;
  std::string email;
  std::string salt;
  std::string keyFile;
  std::string userId;
  std::string text;
  bool reveal = false;
};

// Absent ends a command with exit status 1 and a one-line reason on standard error.
struct Absent {
  std::string reason;
};

std::string versionLine() {
  std::string line = reinterpret_cast<const char*>(QuorvaneVersionString);
  while (!line.empty() && line.back() == '\n') line.pop_back();
  char number[16];
  std::snprintf(number, sizeof number, "%.1f", QuorvaneVersionNumber);
  return std::string("quorvane ") + number + " (" + line + ")";
}

// argumentOrInput is the positional text when one was given, else all of standard input.
Secret argumentOrInput(const Options& options, const CLI::App& command, std::string_view what) {
  if (command.count("text") > 0 && options.text != "-") return Secret(std::string(options.text));
  return readAllInput(what);
}

Secret password() {
  return readSecretLine("Password: ", "password");
}

// --- the commands: each fills a report or throws Absent / UsageError. ---

void keyCommand(Report& out) {
  const Secret key(Quorvane::generateRandomAESKeyString());
  if (key.size() == 0) throw Absent{"the random source failed"};
  out.secretValue("key", key.view());
}

void saltCommand(Report& out) {
  const std::optional<std::string> salt = Quorvane::generateSalt();
  if (!salt) throw Absent{"the random source failed"};
  out.value("salt", *salt);
}

void clientHashCommand(const Options& options, Report& out) {
  const Secret secret = password();
  const Secret hash(Quorvane::computeClientHash(options.email, secret.view(), options.salt));
  if (hash.size() == 0) throw Absent{"no client hash: an argument is not valid UTF-8"};
  out.secretValue("client_hash", hash.view());
}

void otpEncodeCommand(const Options& options, const CLI::App& command, Report& out) {
  const Secret text = argumentOrInput(options, command, "text");
  const std::optional<std::string> envelope = Quorvane::otpEncode(text.view());
  if (!envelope) throw Absent{"no envelope: the text is not valid UTF-8"};
  out.value("envelope", *envelope);
}

void otpDecodeCommand(const Options& options, const CLI::App& command, Report& out) {
  const Secret envelope = argumentOrInput(options, command, "envelope");
  const Secret text(Quorvane::otpDecode(envelope.view()));
  // The empty text has no envelope that opens, so an empty result is always absence.
  if (text.size() == 0) throw Absent{"not a one-time-pad envelope"};
  out.value("text", text.view());
}

void seedEncodeCommand(const Options& options, Report& out) {
  const bool keyed = !options.keyFile.empty();
  const Secret key = keyed ? readKeyFile(options.keyFile) : Secret();
  if (keyed && !isKeyText(key.view())) {
    throw Absent{"no seed: the key file does not hold a key text (the Base64 text of 32 bytes)"};
  }
  const Secret secret = password();
  std::optional<std::string> seed;
  if (keyed) {
    const LibraryOutputRedirect redirect(STDERR_FILENO);
    seed = Quorvane::encodeSeed(options.email, secret.view(), key.view());
  } else {
    seed = Quorvane::encodeSeed(options.email, secret.view());
  }
  const Secret held(std::move(seed));
  if (held.size() == 0) throw Absent{"no seed: the e-mail or the password is not valid UTF-8"};
  out.value("seed", held.view());
}

void seedDecodeCommand(const Options& options, const CLI::App& command, Report& out) {
  const Secret seed = argumentOrInput(options, command, "seed");
  const std::optional<std::string> field = Quorvane::decodeSeed(seed.view());
  if (!field) throw Absent{"not a seed: it does not open, or holds no \":\""};
  out.value("field", *field);
}

void seedVerifyCommand(const Options& options, const CLI::App& command, Report& out) {
  const Secret key = readKeyFile(options.keyFile);
  const Secret seed = argumentOrInput(options, command, "seed");
  bool verifies = false;
  {
    const LibraryOutputRedirect redirect(STDERR_FILENO);
    verifies = Quorvane::decodeSeed(seed.view(), key.view());
  }
  out.field("verifies", "verifies", verifies);
  if (!verifies) throw Absent{"the seed does not verify under this key"};
}

void tokenMakeCommand(const Options& options, Report& out) {
  const Secret hash = readSecretLine("Client hash: ", "client hash");
  const std::optional<std::string> token =
      Quorvane::computeLoginBearerToken(options.userId, hash.view());
  if (!token) throw Absent{"no token: the user id or the client hash is not valid UTF-8"};
  out.value("token", *token);
}

void tokenOpenCommand(const Options& options, const CLI::App& command, Report& out) {
  const Secret token = argumentOrInput(options, command, "token");
  const Secret text(Quorvane::otpDecode(token.view()));
  const std::size_t colon = text.view().rfind(':');
  if (colon == std::string_view::npos) throw Absent{"not a login bearer token"};
  const Secret hash(Quorvane::otpDecode(text.view().substr(colon + 1)));
  if (hash.size() == 0) throw Absent{"not a login bearer token: the inner envelope does not open"};
  out.field("user_id", "user id", text.view().substr(0, colon));
  if (options.reveal) {
    out.revealed("client_hash", "client hash", hash.view());
  } else {
    out.masked("client_hash", "client hash", hash.view());
  }
}

void inspectCommand(const Options& options, const CLI::App& command, Report& out) {
  const Secret key = options.keyFile.empty() ? Secret() : readKeyFile(options.keyFile);
  const Secret text = argumentOrInput(options, command, "text");
  std::optional<std::string_view> keyView;
  if (!options.keyFile.empty()) keyView = key.view();
  Inspection found = inspectText(text.view(), keyView);
  const bool known = found.kind != "unknown";
  out = std::move(found.report);
  if (!known) throw Absent{"not a text that Quorvane makes"};
}

// --- demo ---

// Demo collects the steps of `quorvane demo` and whether every check held.
class Demo {
 public:
  explicit Demo(Report& out) : out_(out) {}
  void step(std::string_view key, std::string_view title, Report&& report) {
    out_.section(key, std::string(title), std::move(report));
  }
  bool check(bool holds) {
    allHold_ = allHold_ && holds;
    return holds;
  }
  bool allHold() const noexcept { return allHold_; }

 private:
  Report& out_;
  bool allHold_ = true;
};

void demoCommand(Report& out) {
  const std::string email = "Ada.Lovelace@example.com";
  const Secret sample(std::string("correct horse battery staple"));
  const std::string userId = "42";
  const std::string note = "hello, Quorvane";
  Demo demo(out);

  Report account;
  account.field("email", "e-mail", email);
  account.field("password_length", "password", codePoints(sample.view()),
                "characters (a sample; never shown)");
  account.field("user_id", "user id", userId);
  demo.step("account", "The sample account", std::move(account));

  const std::optional<std::string> salt = Quorvane::generateSalt();
  const Secret key(Quorvane::generateRandomAESKeyString());
  const Secret otherKey(Quorvane::generateRandomAESKeyString());
  if (!salt || key.size() == 0 || otherKey.size() == 0) throw Absent{"the random source failed"};
  Report fresh;
  fresh.field("salt", "salt (generateSalt)", *salt);
  fresh.masked("key", "key text (generateRandomAESKeyString)", key.view());
  demo.step("random", "1. Fresh random material", std::move(fresh));

  const Secret hash(Quorvane::computeClientHash(email, sample.view(), *salt));
  const Secret again(
      Quorvane::computeClientHash("  ada.lovelace@EXAMPLE.com\n", sample.view(), *salt));
  Report hashing;
  hashing.masked("client_hash", "client hash (computeClientHash)", hash.view());
  hashing.field("same_for_trimmed_lowercased_email", "same for \"  ada.lovelace@EXAMPLE.com\\n\"",
                demo.check(hash.size() == 64 && hash.view() == again.view()));
  demo.step("client_hash", "2. Client hash of e-mail, password and salt", std::move(hashing));

  const std::optional<std::string> envelope = Quorvane::otpEncode(note);
  if (!envelope) throw Absent{"the pad source failed"};
  const std::optional<std::string> opened = Quorvane::otpDecode(*envelope);
  Report otp;
  otp.field("text", "text", note);
  otp.field("envelope", "envelope (otpEncode)", *envelope);
  otp.field("opened", "opened (otpDecode)", opened.value_or("(absent)"));
  otp.field("round_trip", "round trip", demo.check(opened == note));
  demo.step("otp", "3. One-time-pad envelope", std::move(otp));

  const Secret plain(Quorvane::encodeSeed(email, sample.view()));
  const std::optional<std::string> digest = Quorvane::decodeSeed(plain.view());
  Inspection plainSeen = inspectText(plain.view(), std::nullopt);
  Report plainSeed;
  plainSeed.field("seed", "seed (encodeSeed)", plain.view());
  plainSeed.field("digest", "digest text (decodeSeed)", digest.value_or("(absent)"));
  plainSeed.field("digest_matches", "digest matches the account",
                  demo.check(plainSeen.kind == "plain_seed" &&
                             plainSeen.report.json().value("digest_matches", false)));
  demo.step("plain_seed", "4. Plain seed", std::move(plainSeed));

  Secret keyed;
  bool verifies = false;
  bool verifiesUnderOther = true;
  {
    // A wrong key makes the library print a cipher diagnostic; the demo needs none of it.
    const int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    const LibraryOutputRedirect redirect(devNull >= 0 ? devNull : STDERR_FILENO);
    keyed = Secret(Quorvane::encodeSeed(email, sample.view(), key.view()));
    verifies = Quorvane::decodeSeed(keyed.view(), key.view());
    verifiesUnderOther = Quorvane::decodeSeed(keyed.view(), otherKey.view());
    if (devNull >= 0) ::close(devNull);
  }
  Report keyedSeed;
  keyedSeed.field("seed", "seed (encodeSeed with the key)", keyed.view());
  keyedSeed.field("verifies", "verifies under its key (decodeSeed)", demo.check(verifies));
  keyedSeed.field("verifies_under_other_key", "verifies under another key",
                  !demo.check(!verifiesUnderOther));
  demo.step("keyed_seed", "5. Keyed seed", std::move(keyedSeed));

  const Secret token(Quorvane::computeLoginBearerToken(userId, hash.view()));
  Inspection tokenSeen = inspectText(token.view(), std::nullopt);
  const nlohmann::ordered_json& seen = tokenSeen.report.json();
  Report bearer;
  bearer.field("token", "token (computeLoginBearerToken)", token.view());
  bearer.field("user_id", "opened: user id", seen.value("user_id", std::string("(absent)")));
  bearer.field(
      "client_hash_matches", "opened: client hash matches",
      demo.check(tokenSeen.kind == "login_bearer_token" &&
                 seen.value("client_hash_first8", std::string()) == maskPrefix(hash.view()) &&
                 seen.value("user_id", std::string()) == userId));
  demo.step("token", "6. Login bearer token", std::move(bearer));

  Report recognised;
  const std::pair<const char*, std::string_view> texts[] = {{"salt", *salt},
                                                            {"key", key.view()},
                                                            {"envelope", *envelope},
                                                            {"plain_seed", plain.view()},
                                                            {"keyed_seed", keyed.view()},
                                                            {"token", token.view()}};
  const char* expected[] = {"salt_or_client_hash", "key_text",   "otp_envelope",
                            "plain_seed",          "keyed_seed", "login_bearer_token"};
  for (std::size_t i = 0; i < std::size(texts); ++i) {
    const std::string kind = inspectText(texts[i].second, std::nullopt).kind;
    demo.check(kind == expected[i]);
    recognised.field(texts[i].first, texts[i].first, kind);
  }
  demo.step("inspect", "7. What `quorvane inspect` calls each text", std::move(recognised));

  out.field("all_checks_hold", "all checks hold", demo.allHold());
  if (!demo.allHold()) throw Absent{"a demo check failed"};
}

// --- command line ---

int run(int argc, char** argv) {
  Options options;
  CLI::App app(
      "Makes and inspects Quorvane credential texts. Secrets (passwords, key texts, "
      "client hashes) are read from standard input, a file or a prompt, never from "
      "the command line.",
      "quorvane");
  app.set_version_flag("--version", versionLine(), "Print the library version and exit");
  app.add_flag("--json", options.json, "Print the result as JSON");
  app.fallthrough();
  app.require_subcommand(1);

  std::function<void(Report&)> action;
  const auto define = [&](CLI::App* command, std::function<void(Report&)> body) {
    command->callback([&action, body] { action = body; });
    command->footer("Add --json to print the result as JSON.");
    return command;
  };
  const auto positional = [&](CLI::App* command, const char* what) {
    command->add_option("text", options.text,
                        std::string(what) + " (read from standard input when omitted or \"-\")");
  };

  define(app.add_subcommand("key", "Print a fresh key text (Base64 of 32 random bytes)"),
         keyCommand);
  define(app.add_subcommand("salt", "Print a fresh salt text (64 hex digits)"), saltCommand);

  CLI::App* clientHash = app.add_subcommand(
      "client-hash", "Print the client hash; the password is read from standard input");
  clientHash->add_option("--email", options.email, "The account's e-mail")->required();
  clientHash->add_option("--salt", options.salt, "The salt text")->required();
  define(clientHash, [&](Report& out) { clientHashCommand(options, out); });

  CLI::App* otp = app.add_subcommand("otp", "One-time-pad envelopes");
  otp->require_subcommand(1);
  CLI::App* otpEncode = otp->add_subcommand("encode", "Wrap a text in an envelope");
  positional(otpEncode, "The text");
  define(otpEncode, [&](Report& out) { otpEncodeCommand(options, *otpEncode, out); });
  CLI::App* otpDecode = otp->add_subcommand("decode", "Open an envelope");
  positional(otpDecode, "The envelope");
  define(otpDecode, [&](Report& out) { otpDecodeCommand(options, *otpDecode, out); });

  CLI::App* seed = app.add_subcommand("seed", "Plain and keyed seeds");
  seed->require_subcommand(1);
  CLI::App* seedEncode = seed->add_subcommand(
      "encode",
      "Make a plain seed, or a keyed seed with --key-file; the password is read from "
      "standard input");
  seedEncode->add_option("--email", options.email, "The account's e-mail")->required();
  seedEncode->add_option("--key-file", options.keyFile, "A file holding the key text");
  define(seedEncode, [&](Report& out) { seedEncodeCommand(options, out); });
  CLI::App* seedDecode = seed->add_subcommand("decode", "Print a seed's second field");
  positional(seedDecode, "The seed");
  define(seedDecode, [&](Report& out) { seedDecodeCommand(options, *seedDecode, out); });
  CLI::App* seedVerify =
      seed->add_subcommand("verify", "Exit 0 when a keyed seed verifies under the key, 1 when not");
  seedVerify->add_option("--key-file", options.keyFile, "A file holding the key text")->required();
  positional(seedVerify, "The seed");
  define(seedVerify, [&](Report& out) { seedVerifyCommand(options, *seedVerify, out); });

  CLI::App* token = app.add_subcommand("token", "Login bearer tokens");
  token->require_subcommand(1);
  CLI::App* tokenMake =
      token->add_subcommand("make", "Make a token; the client hash is read from standard input");
  tokenMake->add_option("--user-id", options.userId, "The user id")->required();
  define(tokenMake, [&](Report& out) { tokenMakeCommand(options, out); });
  CLI::App* tokenOpen = token->add_subcommand("open", "Print the user id and client hash inside");
  positional(tokenOpen, "The token");
  tokenOpen->add_flag("--reveal", options.reveal, "Show the client hash in full");
  define(tokenOpen, [&](Report& out) { tokenOpenCommand(options, *tokenOpen, out); });

  CLI::App* inspect = app.add_subcommand("inspect", "Say what a text is and open what can be");
  positional(inspect, "The text");
  inspect->add_option("--key-file", options.keyFile, "A key text file, to open a keyed seed");
  define(inspect, [&](Report& out) { inspectCommand(options, *inspect, out); });

  define(app.add_subcommand("demo", "Make every kind of text for a sample account and open it"),
         demoCommand);

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    std::string message = e.what();
    for (char& c : message) {
      if (c == '\n') c = ' ';
    }
    std::cerr << "quorvane: " << message << " (see quorvane --help)\n";
    return kUsage;
  }

  Report out;
  try {
    action(out);
  } catch (const UsageError& e) {
    std::cerr << "quorvane: " << e.what() << "\n";
    return kUsage;
  } catch (const Absent& absent) {
    out.print(std::cout, options.json);
    std::cerr << "quorvane: " << absent.reason << "\n";
    return kAbsent;
  }
  out.print(std::cout, options.json);
  return kSuccess;
}

}  // namespace
}  // namespace quorvane::tool

int main(int argc, char** argv) {
  try {
    return quorvane::tool::run(argc, argv);
  } catch (const std::exception& e) {
    std::cerr << "quorvane: " << e.what() << "\n";
    return 1;
  }
}
