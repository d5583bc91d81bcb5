// quorvane: makes and inspects every Quorvane credential text from a shell.
#include <sys/stat.h>
#include <unicode/uchar.h>
#include <unicode/uversion.h>
#include <CLI/CLI.hpp>
#include <quorvane/quorvane.hpp>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "demo.hpp"
#include "display.hpp"
#include "library.hpp"
#include "process.hpp"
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
  bool quiet = false;
  bool reveal = false;
  bool force = false;
  bool noNewline = false;
  bool noConfirm = false;
  bool allowEmptyPassword = false;
  std::string email;
  std::string salt;
  std::string keyFile;
  std::string passwordFile;
  std::string passwordFd;
  std::string out;
  std::string userId;
  std::string text;
  // The text argument of a command that opens texts, when it names an existing file: a text
  // that does not open is then taken for a slip (`otp decode env.txt`), and the warning about
  // the command line waits until the text opens.
  mutable std::string fileNamed;
  mutable std::string fileNamedAs;  // what the text was to be: "envelope", "seed", ...
};

// versionReport is what --version prints: the command's version, as the build numbers it, and
// the Unicode and ICU versions of the ICU that lowercases e-mails in client hashes.
Report versionReport(bool json) {
  UVersionInfo unicode{};
  UVersionInfo icu{};
  u_getUnicodeVersion(unicode);
  u_getVersion(icu);
  char unicodeText[U_MAX_VERSION_STRING_LENGTH];
  char icuText[U_MAX_VERSION_STRING_LENGTH];
  u_versionToString(unicode, unicodeText);
  u_versionToString(icu, icuText);
  Report version;
  if (json) {
    version.field("version", "version", QUORVANE_COMMAND_VERSION);
    version.field("unicode", "Unicode", unicodeText);
    version.field("icu", "ICU", icuText);
  } else {
    version.value("version", std::string("quorvane ") + QUORVANE_COMMAND_VERSION + "\nUnicode " +
                                 unicodeText + " (ICU " + icuText +
                                 "): the data that lowercases e-mails in client hashes");
  }
  return version;
}

// givenAsOption tells whether `option` is on the command line where it is an option: before any
// "--", after which every word is an argument ("otp encode -- --version" wraps "--version").
bool givenAsOption(int argc, char** argv, std::string_view option) {
  for (int i = 1; i < argc && std::string_view(argv[i]) != "--"; ++i) {
    if (argv[i] == option) return true;
  }
  return false;
}

// commandLineWarning says that a text given on the command line can be read by other users.
void commandLineWarning(std::string_view what) {
  writeError("warning: the " + std::string(what) +
             " on the command line can be read by other users of this machine; give it on "
             "standard input instead");
}

// argumentOrInput is the positional text when one was given, else all of standard input. A
// bearer secret on the command line can be read by every user of the machine, hence the
// warning; for a text to open (`opens`) given as the name of an existing file it waits (see
// Options::fileNamed).
Secret argumentOrInput(const Options& options, const CLI::App& command, std::string_view what,
                       bool opens = true, std::string_view none = {}) {
  if (command.count("text") > 0 && options.text != "-") {
    struct stat file {};
    if (opens && !options.text.empty() && ::stat(options.text.c_str(), &file) == 0 &&
        !S_ISDIR(file.st_mode)) {
      options.fileNamed = options.text;
      options.fileNamedAs = what;
    } else {
      commandLineWarning(what);
    }
    return Secret(std::string(options.text));
  }
  return readAllInput(what, none);
}

// kEmptyEnvelope is the library's rule for the empty text, which a user would otherwise find out
// only when its envelope does not open.
constexpr std::string_view kEmptyEnvelope =
    "the envelope of the empty text is empty, and an empty envelope opens to nothing";

// emptyText is the reason an opener gives for the empty text.
Absent emptyText(std::string_view what) {
  return Absent{"the " + std::string(what) + " is empty: " + std::string(kEmptyEnvelope)};
}

// descriptorNumber is the number --password-fd names.
int descriptorNumber(const std::string& text) {
  int fd = -1;
  const char* end = text.data() + text.size();
  const auto [stop, failure] = std::from_chars(text.data(), end, fd);
  if (text.empty() || failure != std::errc() || stop != end || fd < 0) {
    throw UsageError("--password-fd needs the number of an open descriptor");
  }
  return fd;
}

// password reads the password. Typed at a prompt, the empty password is refused unless the
// command line allows it (a slip of the Enter key would otherwise make a credential of it), and
// `confirm` asks for it again unless --no-confirm; from standard input it is taken as it is.
// --password-file and --password-fd take it from a file or a descriptor instead, where an empty
// one is refused as at a prompt (an empty file is more often a mistake than a password).
Secret password(const Options& options, const CLI::App& command, bool confirm) {
  const bool fromFile = command.count("--password-file") > 0;
  if (fromFile || command.count("--password-fd") > 0) {
    Secret given = fromFile ? readPasswordFile(options.passwordFile)
                            : readPasswordDescriptor(descriptorNumber(options.passwordFd));
    if (given.size() == 0 && !options.allowEmptyPassword) {
      throw UsageError(std::string("the password ") + (fromFile ? "file" : "descriptor") +
                       " gives the empty password; add --allow-empty-password to use it");
    }
    return given;
  }
  Secret typed = readSecretLine("Password: ", "password");
  if (!inputIsTerminal()) return typed;
  if (typed.size() == 0 && !options.allowEmptyPassword) {
    throw UsageError("the password typed is empty; add --allow-empty-password to use it");
  }
  if (confirm && !options.noConfirm) {
    const Secret again = readSecretLine("Repeat the password: ", "password");
    if (again.view() != typed.view()) throw UsageError("the two passwords typed differ");
  }
  return typed;
}

// --- the commands: each fills a report or throws Absent / UsageError. ---

void keyCommand(const Options& options, const CLI::App& command, Report& out) {
  const bool toFile = command.count("--out") > 0;
  if (toFile && options.out.empty()) throw UsageError("--out needs a file name");
  const Secret key(Quorvane::generateRandomAESKeyString());
  if (key.size() == 0) throw Absent{"the random source failed"};
  if (!toFile) {
    out.value("key", key.view());
    return;
  }
  if (!writeKeyFile(options.out, key.view(), options.force)) {
    const int failure = errno;
    throw Absent{"cannot write the key file " + visible(options.out) + ": " +
                 std::strerror(failure)};
  }
  if (options.json) out.field("key_file", "key file", options.out);
}

void saltCommand(Report& out) {
  const std::optional<std::string> salt = Quorvane::generateSalt();
  if (!salt) throw Absent{"the random source failed"};
  out.value("salt", *salt);
}

void clientHashCommand(const Options& options, const CLI::App& command, Report& out) {
  const Secret secret = password(options, command, false);
  const Secret hash(Quorvane::computeClientHash(options.email, secret.view(), options.salt));
  if (hash.size() == 0) throw Absent{"no client hash: an argument is not valid UTF-8"};
  // Any salt text makes a hash, but only `generateSalt`'s form is a salt a server keeps: a salt
  // typed in upper case, or cut short, gives another hash that nothing warns of later.
  if (!isLowerHex(options.salt, kHexDigestLength)) {
    writeError(
        "warning: the salt is not 64 lowercase hex digits, as quorvane salt makes it; the hash "
        "depends on the salt's exact text (\"AB\" and \"ab\" give different hashes)");
  }
  out.value("client_hash", hash.view());
}

void otpEncodeCommand(const Options& options, const CLI::App& command, Report& out) {
  const Secret text = argumentOrInput(
      options, command, "text", false,
      "; for the empty text give an empty line (its envelope is empty, and opens to "
      "nothing)");
  std::optional<std::string> envelope = Quorvane::otpEncode(text.view());
  if (!envelope) throw Absent{"no envelope: the text is not valid UTF-8"};
  if (envelope->empty()) {
    writeError("note: the text is empty; " + std::string(kEmptyEnvelope) +
               " (otp decode refuses it)");
  }
  out.value("envelope", Secret(std::move(envelope)));
}

void otpDecodeCommand(const Options& options, const CLI::App& command, Report& out) {
  const Secret envelope = argumentOrInput(options, command, "envelope");
  if (envelope.size() == 0) throw emptyText("envelope");
  Secret text(Quorvane::otpDecode(envelope.view()));
  // The empty text has no envelope that opens, so an empty result is always absence.
  if (text.size() == 0) throw Absent{"not a one-time-pad envelope"};
  out.value("text", std::move(text));
}

void seedEncodeCommand(const Options& options, const CLI::App& command, Report& out) {
  const bool keyed = command.count("--key-file") > 0;
  const Secret key = keyed ? readKeyFile(options.keyFile) : Secret();
  const Secret secret = password(options, command, true);
  const Secret seed(keyed ? Quorvane::encodeSeed(options.email, secret.view(), key.view())
                          : Quorvane::encodeSeed(options.email, secret.view()));
  if (seed.size() == 0) throw Absent{"no seed: the e-mail or the password is not valid UTF-8"};
  out.value("seed", seed.view());
}

void seedDecodeCommand(const Options& options, const CLI::App& command, Report& out) {
  const Secret seed = argumentOrInput(options, command, "seed");
  if (seed.size() == 0) throw emptyText("seed");
  std::optional<std::string> field = Quorvane::decodeSeed(seed.view());
  if (!field && inspectText(seed.view(), std::nullopt).is(Kind::KeyedSeed)) {
    throw Absent{
        "this has the form of a keyed seed, which only its key opens: use quorvane seed verify "
        "--key-file FILE"};
  }
  if (!field) throw Absent{"not a seed: it does not open, or holds no \":\""};
  // The field is the second ":"-separated one, and the digest is the last: they differ when the
  // e-mail or the password holds ":".
  const Secret opened(Quorvane::otpDecode(seed.view()));
  const bool shifted = opened.view().find(':') != opened.view().rfind(':');
  if (shifted) {
    writeError(
        "warning: the seed's e-mail or password holds \":\", so the field printed is a piece of "
        "them, not the digest (quorvane inspect shows the digest)");
  }
  Secret text(std::move(field));
  if (!options.json) {
    out.value("field", std::move(text));
    return;
  }
  out.field("field", "field", text.view());
  out.field("account_holds_colon", "account holds \":\"", shifted);
}

void seedVerifyCommand(const Options& options, const CLI::App& command, Report& out) {
  const Secret key = readKeyFile(options.keyFile);
  const Secret seed = argumentOrInput(options, command, "seed");
  // Every failure reads the same: which step failed would tell the party who made the seed
  // about the key (the library's own diagnostic goes to /dev/null, where standard output is).
  const bool verifies = Quorvane::decodeSeed(seed.view(), key.view());
  out.field("verifies", "verifies", verifies);
  if (!verifies) throw Absent{"the seed does not verify under this key"};
}

void tokenMakeCommand(const Options& options, Report& out) {
  const Secret hash = readSecretLine("Client hash: ", "client hash");
  if (!isLowerHex(hash.view(), kHexDigestLength)) {
    throw Absent{
        "no token: the client hash is not 64 lowercase hex digits, as client-hash "
        "prints it"};
  }
  const Secret token(Quorvane::computeLoginBearerToken(options.userId, hash.view()));
  if (token.size() == 0) throw Absent{"no token: the user id is not valid UTF-8"};
  out.value("token", token.view());
}

// OpenedToken is what a login bearer token holds, in storage that wipes it.
struct OpenedToken {
  Secret userId;
  Secret clientHash;
};

// openToken opens a login bearer token through the library. Absent when either envelope does not
// open or the opened text holds no ":".
std::optional<OpenedToken> openToken(std::string_view token) {
  std::optional<LoginBearerToken> opened = Quorvane::openLoginBearerToken(token);
  if (!opened) return std::nullopt;
  return OpenedToken{Secret(std::move(opened->userId)), Secret(std::move(opened->clientHash))};
}

void tokenOpenCommand(const Options& options, const CLI::App& command, Report& out) {
  const Secret token = argumentOrInput(options, command, "token");
  if (token.size() == 0) throw emptyText("token");
  const std::optional<OpenedToken> opened = openToken(token.view());
  if (!opened) {
    throw Absent{
        "not a login bearer token: it does not open to a user id, \":\" and an envelope that "
        "opens"};
  }
  out.field("user_id", "user id", opened->userId.view());
  if (options.reveal) {
    out.revealed("client_hash", "client hash", opened->clientHash.view());
  } else {
    out.masked("client_hash", "client hash", opened->clientHash.view());
  }
}

void inspectCommand(const Options& options, const CLI::App& command, Report& out) {
  const bool keyed = command.count("--key-file") > 0;
  const Secret key = keyed ? readKeyFile(options.keyFile) : Secret();
  const Secret text = argumentOrInput(options, command, "text");
  Inspection found =
      inspectText(text.view(), keyed ? std::optional<std::string_view>(key.view()) : std::nullopt);
  const bool known = !found.readings.empty();
  out = std::move(found).report();
  if (text.size() == 0) {
    const Absent empty = emptyText("text");
    out = Report();
    out.field("kind", "kind", "unknown");
    out.field("what", "what", empty.reason);
    throw empty;
  }
  if (!known) throw Absent{"not a text that Quorvane makes"};
}

// --- command line ---

// optionName is an option as it may appear in a message: a long option without any "=value",
// a short one without what follows its letter ("-pSECRET" is "-p"); either may be a secret
// typed where it does not belong.
std::string optionName(std::string_view argument) {
  if (argument.substr(0, 2) == "--") return std::string(argument.substr(0, argument.find('=')));
  return std::string(argument.substr(0, 2));
}

// valueOptions adds to `names` the long names ("--email") of every option of `command` and of
// its commands that takes a value.
void valueOptions(const CLI::App& command, std::vector<std::string>& names) {
  for (const CLI::Option* option : command.get_options()) {
    if (option->get_positional() || option->get_items_expected_max() == 0) continue;
    for (const std::string& name : option->get_lnames()) names.push_back("--" + name);
  }
  for (const CLI::App* sub : command.get_subcommands([](const CLI::App*) { return true; })) {
    valueOptions(*sub, names);
  }
}

// parserArguments is the command line as the parser takes it: reversed, without the program
// name, and with "--name=" of an option that takes a value split into "--name" and an empty
// argument. The parser reads nothing after the "=" as no value and takes the next argument
// instead, so that "--email= --json" would hash the e-mail "--json".
std::vector<std::string> parserArguments(int argc, char** argv, const CLI::App& app) {
  std::vector<std::string> options;
  valueOptions(app, options);
  std::vector<std::string> arguments;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    optionsEnded = optionsEnded || argument == "--";
    const std::string_view name = argument.substr(0, argument.size() - 1);
    if (!optionsEnded && argument.size() > 3 && argument.back() == '=' &&
        std::find(options.begin(), options.end(), name) != options.end()) {
      arguments.emplace_back(name);
      arguments.emplace_back();
    } else {
      arguments.emplace_back(argument);
    }
  }
  std::reverse(arguments.begin(), arguments.end());
  return arguments;
}

// selectedCommand is the deepest command that the command line chose.
const CLI::App* selectedCommand(const CLI::App& app) {
  const CLI::App* at = &app;
  for (;;) {
    const std::vector<CLI::App*> chosen = at->get_subcommands();
    if (chosen.empty()) return at;
    at = chosen.front();
  }
}

// commandPath names a command as it is typed after "quorvane": "seed verify"; empty for the
// program itself.
std::string commandPath(const CLI::App* command) {
  std::string path;
  for (const CLI::App* at = command; at->get_parent() != nullptr; at = at->get_parent()) {
    path = at->get_name() + (path.empty() ? "" : " " + path);
  }
  return path;
}

std::string commandNames(const CLI::App* command) {
  std::string names;
  for (const CLI::App* sub : command->get_subcommands([](const CLI::App*) { return true; })) {
    names += (names.empty() ? "" : ", ") + sub->get_name();
  }
  return names;
}

// commandAt is the command that the arguments before argv[index] chose: an option stands where
// it is typed, so `quorvane --frob salt` gives --frob to quorvane, not to salt. Only commands
// that have commands of their own (quorvane, otp, seed, token) are walked through, and none of
// them has an option that takes a value, so every word there is a command's name or extra.
const CLI::App* commandAt(const CLI::App& app, char** argv, int index) {
  const CLI::App* at = &app;
  for (int i = 1; i < index; ++i) {
    const std::string_view word = argv[i];
    if (word.empty() || word.front() == '-') continue;
    for (const CLI::App* sub : at->get_subcommands([](const CLI::App*) { return true; })) {
      if (sub->get_name() == word) {
        at = sub;
        break;
      }
    }
  }
  return at;
}

// isOption tells whether an argument the parser left over is an option (not "-", which means
// standard input).
bool isOption(std::string_view argument) {
  return argument.size() > 1 && argument.front() == '-';
}

// UsageMessage is what is wrong with the command line, and the command whose --help tells more.
struct UsageMessage {
  std::string text;
  const CLI::App* command;
};

// usageMessage says what is wrong with the command line without repeating what was typed
// there beyond option and command names: CLI11's own messages quote every unexpected argument,
// and an unexpected argument is often a secret typed where it does not belong. An unknown
// option comes first: without it, `quorvane -V` would only say that a command is missing.
UsageMessage usageMessage(const CLI::ParseError& error, const CLI::App& app, int argc,
                          char** argv) {
  const CLI::App* command = selectedCommand(app);
  const std::vector<std::string> left = app.remaining(true);
  const auto named = [](const CLI::App* at, std::string text) {
    const std::string path = commandPath(at);
    return UsageMessage{path.empty() ? text : path + ": " + text, at};
  };
  std::string options;
  const CLI::App* blamed = command;
  for (const std::string& argument : left) {
    if (!isOption(argument)) continue;
    if (options.empty()) {
      for (int i = 1; i < argc; ++i) {
        if (argument == argv[i]) {
          blamed = commandAt(app, argv, i);
          break;
        }
      }
    }
    options += (options.empty() ? "" : ", ") + optionName(argument);
  }
  std::size_t others = 0;
  for (const std::string& argument : left) others += isOption(argument) ? 0 : 1;
  const bool needsCommand =
      command->get_require_subcommand_min() > 0 && command->get_subcommands().empty();
  if (!options.empty()) {
    std::string text = "unknown option " + options;
    if (others > 0 && !needsCommand) {
      text += ", and " + counted(others, "argument") + " it does not take (not shown)";
    }
    return named(blamed, text);
  }
  if (needsCommand) {
    if (others > 0) {
      return named(command,
                   "unknown command (not shown); the commands are " + commandNames(command));
    }
    const std::string path = commandPath(command);
    return UsageMessage{
        (path.empty() ? "quorvane" : path) + " needs a command: " + commandNames(command), command};
  }
  if (dynamic_cast<const CLI::ExtrasError*>(&error) != nullptr) {
    return named(command, counted(others, "argument") + " it does not take (not shown)");
  }
  if (dynamic_cast<const CLI::RequiredError*>(&error) != nullptr ||
      dynamic_cast<const CLI::ArgumentMismatch*>(&error) != nullptr ||
      dynamic_cast<const CLI::ExcludesError*>(&error) != nullptr) {
    // These name options and counts only.
    std::string message = error.what();
    for (char& c : message) {
      if (c == '\n') c = ' ';
    }
    return named(command, message);
  }
  return named(command, "the command line is not valid");
}

// untakenAfterEnd counts the words after the first "--" that the chosen command did not take as
// its text. The parser hands such words to the options of the commands above it ("salt --
// --json" would print JSON); after "--" every word is an argument.
std::size_t untakenAfterEnd(int argc, char** argv, const CLI::App* command,
                            const std::string& text) {
  int end = 1;
  while (end < argc && std::string_view(argv[end]) != "--") ++end;
  const auto after = static_cast<std::size_t>(argc - std::min(end + 1, argc));
  const bool taken = after == 1 && command->get_option_no_throw("text") != nullptr &&
                     command->count("text") == 1 && text == argv[end + 1];
  return taken ? 0 : after;
}

// helpPointer sends the reader of a usage error to the help of the command it concerns.
std::string helpPointer(const CLI::App* command) {
  const std::string path = commandPath(command);
  return " (see quorvane " + (path.empty() ? "" : path + " ") + "--help)";
}

// writeFailed ends a command whose output could not be written. A reader that has gone (`| head
// -c 10`) gets no message, as a filter that dies of SIGPIPE says nothing; the status still
// tells a script that the output is not whole.
int writeFailed(const Output& output) {
  if (!output.readerGone()) writeError("cannot write the output: " + output.error());
  return kAbsent;
}

// finish writes the report and returns `status`, or kAbsent when the output cannot be written.
// A single value in the text output ends in a line feed unless `newline` is false (-n).
int finish(Output& output, const Report& report, bool json, int status, bool newline = true) {
  const bool terminal = output.isTerminal();
  // A large single value (an opened envelope) goes out as it is, without another copy.
  const std::optional<std::string_view> plain = report.plainValue(json, terminal);
  if (plain) {
    if (!output.write(*plain) || (newline && !output.write("\n"))) return writeFailed(output);
    return status;
  }
  const Secret text = report.render(json, terminal);
  std::string_view shown = text.view();
  if (!newline && !json && report.plainValue(false, false) && !shown.empty()) {
    shown.remove_suffix(1);
  }
  if (!shown.empty() && !output.write(shown)) return writeFailed(output);
  return status;
}

int run(int argc, char** argv, Output& output) {
  Options options;
  CLI::App app(
      "Makes and inspects Quorvane credential texts. Secrets (passwords, key texts, client "
      "hashes) are read from standard input, a file, a descriptor or a prompt, never from the "
      "command line. Seeds, tokens and envelopes, which whoever holds them can open, are read "
      "from standard input too; given as an argument instead, they are taken with a warning, "
      "since other users can read the command line.",
      "quorvane");
  app.add_flag("--version", "Print the version and the Unicode and ICU versions, and exit");
  app.add_flag("--json", options.json, "Print the result as JSON");
  app.add_flag("-n,--no-newline", options.noNewline,
               "Print a single value without the line feed after it, exactly as it is");
  app.fallthrough();
  app.require_subcommand(1);

  std::function<void(Report&)> action;
  bool quietAllowed = false;
  const auto define = [&](CLI::App* command, std::function<void(Report&)> body) {
    command->callback([&action, body] { action = body; });
    command->footer("Add --json to print the result as JSON.");
    return command;
  };
  const auto positional = [&](CLI::App* command, const char* what) {
    command->add_option("text", options.text,
                        std::string(what) +
                            " (read from standard input when omitted or \"-\"; on the command "
                            "line other users can read it)");
  };
  const auto keyFile = [&](CLI::App* command, const char* use) {
    return command
        ->add_option("--key-file", options.keyFile,
                     std::string("A file holding the key text, ") + use)
        ->type_name("FILE");
  };

  const auto passwordOptions = [&](CLI::App* command) {
    command->add_flag("--allow-empty-password", options.allowEmptyPassword,
                      "Take an empty password at a terminal or from a password file or descriptor "
                      "(always taken from standard input)");
    CLI::Option* file =
        command
            ->add_option("--password-file", options.passwordFile,
                         "Read the password from a file: a regular file of one line, not "
                         "readable by others")
            ->type_name("FILE");
    command
        ->add_option("--password-fd", options.passwordFd,
                     "Read the password from open descriptor N, to its end: one line")
        ->type_name("N")
        ->excludes(file);
  };

  CLI::App* key = app.add_subcommand("key", "Print a fresh key text (Base64 of 32 random bytes)");
  key->add_option("--out", options.out, "Write it to a new file, mode 0600, instead")
      ->type_name("FILE");
  key->add_flag("--force", options.force, "With --out, replace the file if it exists");
  define(key, [&](Report& out) { keyCommand(options, *key, out); });
  define(app.add_subcommand("salt", "Print a fresh salt text (64 hex digits)"), saltCommand);

  CLI::App* clientHash = app.add_subcommand(
      "client-hash",
      "Print the client hash; the password is read from standard input, a prompt, or "
      "--password-file or --password-fd");
  clientHash->add_option("--email", options.email, "The account's e-mail")->required();
  clientHash->add_option("--salt", options.salt, "The salt text")->required();
  passwordOptions(clientHash);
  define(clientHash, [&](Report& out) { clientHashCommand(options, *clientHash, out); });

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
      "standard input, a prompt, or --password-file or --password-fd");
  seedEncode->add_option("--email", options.email, "The account's e-mail")->required();
  keyFile(seedEncode, "to make a keyed seed");
  passwordOptions(seedEncode);
  seedEncode->add_flag("--no-confirm", options.noConfirm,
                       "At a terminal, ask for the password once, not twice");
  define(seedEncode, [&](Report& out) { seedEncodeCommand(options, *seedEncode, out); });
  CLI::App* seedDecode = seed->add_subcommand("decode", "Print a seed's second field");
  positional(seedDecode, "The seed");
  define(seedDecode, [&](Report& out) { seedDecodeCommand(options, *seedDecode, out); });
  CLI::App* seedVerify =
      seed->add_subcommand("verify", "Exit 0 when a keyed seed verifies under the key, 1 when not");
  keyFile(seedVerify, "to check the seed against")->required();
  seedVerify->add_flag("--quiet", options.quiet, "Print nothing: the exit status tells");
  positional(seedVerify, "The seed");
  define(seedVerify, [&](Report& out) {
    quietAllowed = true;
    seedVerifyCommand(options, *seedVerify, out);
  });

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
  keyFile(inspect, "to open a keyed seed");
  define(inspect, [&](Report& out) { inspectCommand(options, *inspect, out); });

  define(app.add_subcommand("demo", "Make every kind of text for a sample account and open it"),
         demoCommand);

  std::optional<UsageMessage> usageFailed;
  try {
    // --version stands alone, before any command is required.
    if (givenAsOption(argc, argv, "--version")) {
      const bool json = givenAsOption(argc, argv, "--json");
      return finish(output, versionReport(json), json, kSuccess);
    }
    app.parse(parserArguments(argc, argv, app));
    const CLI::App* chosen = selectedCommand(app);
    if (const std::size_t untaken = untakenAfterEnd(argc, argv, chosen, options.text)) {
      const std::string path = commandPath(chosen);
      usageFailed = UsageMessage{(path.empty() ? "" : path + ": ") + counted(untaken, "argument") +
                                     " it does not take (not shown)",
                                 chosen};
    }
  } catch (const CLI::CallForHelp& e) {
    std::ostringstream help;
    std::ostringstream ignored;
    app.exit(e, help, ignored);
    Report text;
    std::string all = help.str();
    while (!all.empty() && all.back() == '\n') all.pop_back();
    text.value("help", all);
    return finish(output, text, false, kSuccess);
  } catch (const CLI::ParseError& e) {
    usageFailed = usageMessage(e, app, argc, argv);
  }
  // usageFailure says `message` on standard error and, with --json, as the report's error.
  const auto usageFailure = [&](const std::string& message, bool json) {
    writeError(message);
    if (!json) return kUsage;
    Report failure;
    failure.field("error", "error", message);
    return finish(output, failure, true, kUsage);
  };
  if (usageFailed) {
    // The parse may have stopped before --json: it counts wherever it stands as an option.
    return usageFailure(usageFailed->text + helpPointer(usageFailed->command),
                        givenAsOption(argc, argv, "--json"));
  }

  Report out;
  try {
    action(out);
  } catch (const UsageError& e) {
    return usageFailure(e.what(), options.json);
  } catch (const Absent& absent) {
    if (!options.fileNamed.empty()) {
      // Not a text, and the name of a file: the file was meant.
      const std::string name = visible(options.fileNamed);
      return usageFailure(name + " is a file; use < " + name, options.json);
    }
    if (options.quiet && quietAllowed) return kAbsent;
    writeError(absent.reason);
    if (options.json) out.field("error", "error", absent.reason);
    return finish(output, out, options.json, kAbsent);
  }
  if (!options.fileNamed.empty()) commandLineWarning(options.fileNamedAs);
  if (options.quiet && quietAllowed) return kSuccess;
  return finish(output, out, options.json, kSuccess, !options.noNewline);
}

}  // namespace
}  // namespace quorvane::tool

int main(int argc, char** argv) {
  quorvane::tool::hardenProcess();
  quorvane::tool::Output output = quorvane::tool::Output::claim();
  try {
    return quorvane::tool::run(argc, argv, output);
  } catch (const std::exception& e) {
    quorvane::tool::writeError(e.what());
    return 1;
  }
}
