#!/usr/bin/env python3
"""Runs the built `quorvane` command: output, exit status, secrets from standard input, --json
and masked forms. Usage: cli_test.py QUORVANE [unittest arguments]."""

import base64
import hashlib
import json
import os
import re
import subprocess
import sys
import tempfile
import unittest

QUORVANE = None
PASSWORD = "Sw0rdfish-Secret!"  # must never appear in any output
MASK = re.compile(r"^([0-9A-Za-z+/]{8})\.\.\. \((\d+) characters\)$")


def run(*args, stdin=b""):
    if isinstance(stdin, str):
        stdin = stdin.encode()
    done = subprocess.run([QUORVANE, *args], input=stdin, capture_output=True, timeout=20)
    return done.returncode, done.stdout.decode(), done.stderr.decode()


def ok(*args, stdin=b""):
    code, out, err = run(*args, stdin=stdin)
    assert code == 0, f"{args}: exit {code}, stderr {err!r}"
    return out


def as_json(*args, stdin=b"", code=0):
    got, out, err = run(*args, "--json", stdin=stdin)
    assert got == code, f"{args}: exit {got}, stderr {err!r}"
    return json.loads(out)


def b64(data):
    return base64.b64encode(data).decode()


def envelope(text, pad=None):
    """The one-time-pad envelope of `text`, made here, independently of the library."""
    data = text.encode()
    pad = os.urandom(len(data)) if pad is None else pad
    return b64(pad + bytes(a ^ b for a, b in zip(data, pad)))


def open_envelope(text):
    data = base64.b64decode(text, validate=True)
    half = len(data) // 2
    return bytes(a ^ b for a, b in zip(data[:half], data[half:])).decode()


def client_hash(email, password, salt):
    digest = hashlib.sha256((email.strip().lower() + "_" + password + salt).encode()).digest()
    for _ in range(7):
        digest = hashlib.sha256(digest).digest()
    return digest.hex()


def seed_digest(email, password):
    return b64(hashlib.sha256((email + "_" + password).encode()).digest())


class KeyFiles:
    """Two fresh key texts in files, made by the command."""

    def __init__(self, test):
        self.dir = tempfile.TemporaryDirectory()
        test.addCleanup(self.dir.cleanup)
        self.paths, self.texts = [], []
        for name in ("one", "two"):
            text = ok("key").rstrip("\n")
            path = os.path.join(self.dir.name, name)
            with open(path, "w") as f:
                f.write(text + "\n")
            self.paths.append(path)
            self.texts.append(text)

    def write(self, name, content):
        path = os.path.join(self.dir.name, name)
        with open(path, "w") as f:
            f.write(content)
        return path


class RandomMaterial(unittest.TestCase):
    def test_key_and_salt_forms_text_and_json(self):
        key = ok("key").rstrip("\n")
        self.assertEqual(len(base64.b64decode(key, validate=True)), 32)
        self.assertRegex(key, r"^[A-Za-z0-9+/]{43}=$")
        self.assertRegex(ok("salt"), r"^[0-9a-f]{64}\n$")
        self.assertEqual(len(base64.b64decode(as_json("key")["key"], validate=True)), 32)
        self.assertRegex(as_json("salt")["salt"], r"^[0-9a-f]{64}$")
        self.assertNotEqual(ok("key"), ok("key"))
        self.assertNotEqual(ok("salt"), ok("salt"))


class ClientHash(unittest.TestCase):
    salt = "5a" * 32

    def test_matches_an_independent_computation(self):
        cases = [  # (e-mail, password as typed on standard input, password used)
            (" User.Name@Example.COM\t", PASSWORD + "\n", PASSWORD),
            ("a@b.c", PASSWORD, PASSWORD),  # no final line feed
            ("a@b.c", " pw \n", " pw "),  # spaces kept
            ("a@b.c", "pw\nmore\n", "pw"),  # only the first line is read
            ("a@b.c", "\n", ""),  # the empty password
        ]
        for email, typed, used in cases:
            with self.subTest(email=email, typed=typed):
                out = ok("client-hash", "--email", email, "--salt", self.salt, stdin=typed)
                self.assertEqual(out, client_hash(email, used, self.salt) + "\n")
        got = as_json("client-hash", "--email", "a@b.c", "--salt", self.salt, stdin=PASSWORD)
        self.assertEqual(got, {"client_hash": client_hash("a@b.c", PASSWORD, self.salt)})

    def test_empty_standard_input_is_a_usage_error(self):
        code, out, err = run("client-hash", "--email", "a@b.c", "--salt", self.salt)
        self.assertEqual((code, out), (2, ""))
        self.assertIn("standard input", err)


class Otp(unittest.TestCase):
    def test_encode_from_argument_and_stdin_opens_independently(self):
        for text in ["hello", "h\u00e9llo \u2603", "two\nlines"]:
            with self.subTest(text=text):
                self.assertEqual(open_envelope(ok("otp", "encode", text).rstrip("\n")), text)
                # Standard input loses one final line feed.
                piped = ok("otp", "encode", stdin=text + "\n").rstrip("\n")
                self.assertEqual(open_envelope(piped), text)
                self.assertEqual(open_envelope(as_json("otp", "encode", text)["envelope"]), text)

    def test_decode_opens_an_independent_envelope(self):
        made = envelope("hello, world")
        self.assertEqual(ok("otp", "decode", made), "hello, world\n")
        self.assertEqual(ok("otp", "decode", stdin=made + "\n"), "hello, world\n")
        self.assertEqual(ok("otp", "decode", "-", stdin=made), "hello, world\n")
        self.assertEqual(as_json("otp", "decode", made), {"text": "hello, world"})

    def test_decode_of_what_is_no_envelope_exits_1(self):
        for text in ["not base64!", "QQ==", envelope("abc") + " "]:
            with self.subTest(text=text):
                code, out, err = run("otp", "decode", text)
                self.assertEqual((code, out), (1, ""))
                self.assertEqual(len(err.splitlines()), 1)


class Seeds(unittest.TestCase):
    def test_plain_seed_decodes_to_the_digest_text(self):
        seed = ok("seed", "encode", "--email", "Ann@x.org", stdin=PASSWORD + "\n").rstrip("\n")
        self.assertEqual(open_envelope(seed), f"Ann@x.org_{PASSWORD}:" + seed_digest("Ann@x.org", PASSWORD))
        self.assertEqual(ok("seed", "decode", seed), seed_digest("Ann@x.org", PASSWORD) + "\n")
        self.assertEqual(as_json("seed", "decode", stdin=seed)["field"],
                         seed_digest("Ann@x.org", PASSWORD))

    def test_keyed_seed_verifies_only_under_its_key(self):
        keys = KeyFiles(self)
        seed = as_json("seed", "encode", "--email", "a@b.c", "--key-file", keys.paths[0],
                       stdin=PASSWORD)["seed"]
        self.assertNotIn(keys.texts[0], seed)
        self.assertEqual(ok("seed", "verify", "--key-file", keys.paths[0], seed), "verifies: yes\n")
        self.assertEqual(as_json("seed", "verify", "--key-file", keys.paths[0], stdin=seed),
                         {"verifies": True})
        # Under another key the library's cipher diagnostic must not spoil the JSON on stdout.
        self.assertEqual(as_json("seed", "verify", "--key-file", keys.paths[1], seed, code=1),
                         {"verifies": False})
        code, _, _ = run("seed", "verify", "--key-file", keys.paths[0], "plainly-not-a-seed")
        self.assertEqual(code, 1)

    def test_a_file_without_a_key_text_gives_no_seed(self):
        keys = KeyFiles(self)
        for content in ["", "short", b64(b"x" * 16) + "\n", keys.texts[0] + "\n\n"]:
            with self.subTest(content=content):
                path = keys.write("bad", content)
                code, out, err = run("seed", "encode", "--email", "a@b.c", "--key-file", path,
                                     stdin=PASSWORD)
                self.assertEqual((code, out), (1, ""))
                self.assertIn("key text", err)
        crlf = keys.write("crlf", keys.texts[0] + "\r\n")
        ok("seed", "encode", "--email", "a@b.c", "--key-file", crlf, stdin=PASSWORD)


class Tokens(unittest.TestCase):
    hash = client_hash("a@b.c", PASSWORD, "salt")

    def test_make_from_stdin_and_open_masked_or_revealed(self):
        token = ok("token", "make", "--user-id", "user:42", stdin=self.hash + "\n").rstrip("\n")
        user, inner = open_envelope(token).rsplit(":", 1)
        self.assertEqual((user, open_envelope(inner)), ("user:42", self.hash))

        out = ok("token", "open", token)
        self.assertNotIn(self.hash, out)
        self.assertRegex(out, r"(?m)^user id: +user:42$")
        mask = re.search(r"(?m)^client hash: +(.*)$", out).group(1)
        self.assertEqual(MASK.match(mask).groups(), (self.hash[:8], "64"))

        masked = as_json("token", "open", token)
        self.assertEqual(masked, {"user_id": "user:42", "client_hash_first8": self.hash[:8],
                                  "client_hash_length": 64})
        revealed = as_json("token", "open", "--reveal", stdin=token)
        self.assertEqual(revealed["client_hash"], self.hash)

    def test_open_of_what_is_no_token_exits_1(self):
        for text in ["", "zz", envelope("no colon here"), envelope("id:not-an-envelope")]:
            with self.subTest(text=text):
                self.assertEqual(run("token", "open", text)[0], 1)


class Inspect(unittest.TestCase):
    def kind_of(self, text, *extra, code=0):
        return as_json("inspect", *extra, stdin=text, code=code)

    def test_tells_each_kind(self):
        keys = KeyFiles(self)
        hash = client_hash("a@b.c", PASSWORD, "s")
        token = ok("token", "make", "--user-id", "7", stdin=hash).rstrip("\n")
        cases = [
            (keys.texts[0], "key_text"),
            (ok("salt").rstrip("\n"), "salt_or_client_hash"),
            (hash, "salt_or_client_hash"),
            (envelope("just a note"), "otp_envelope"),
            (ok("seed", "encode", "--email", "a@b.c", stdin=PASSWORD).rstrip("\n"), "plain_seed"),
            (ok("seed", "encode", "--email", "a@b.c", "--key-file", keys.paths[0],
                stdin=PASSWORD).rstrip("\n"), "keyed_seed"),
            (token, "login_bearer_token"),
        ]
        for text, kind in cases:
            with self.subTest(kind=kind):
                got = self.kind_of(text)
                self.assertEqual(got["kind"], kind)
                dumped = json.dumps(got) + ok("inspect", text)
                for secret in (PASSWORD, hash, keys.texts[0]):
                    self.assertNotIn(secret, dumped)
        for text in ["", "plain words", b64(b"\x00\x00\xff\xff")]:
            with self.subTest(text=text):
                self.assertEqual(as_json("inspect", text, code=1)["kind"], "unknown")

    def test_opens_a_plain_seed_and_checks_its_digest(self):
        email = "first_last@x.org"
        seed = ok("seed", "encode", "--email", email, stdin="p_w:d\n").rstrip("\n")
        got = self.kind_of(seed)
        self.assertEqual((got["email"], got["password_length"], got["digest_matches"]),
                         (email, 5, True))
        forged = envelope(f"{email}_p_w:d:" + seed_digest(email, "other"))
        self.assertFalse(self.kind_of(forged)["digest_matches"])

    def test_opens_a_keyed_seed_with_its_key(self):
        keys = KeyFiles(self)
        seed = ok("seed", "encode", "--email", "a@b.c", "--key-file", keys.paths[0],
                  stdin=PASSWORD).rstrip("\n")
        self.assertNotIn("email", self.kind_of(seed))
        got = self.kind_of(seed, "--key-file", keys.paths[0])
        self.assertEqual((got["email"], got["password_length"], got["key_part_matches"]),
                         ("a@b.c", len(PASSWORD), True))
        other = self.kind_of(seed, "--key-file", keys.paths[1])
        self.assertEqual((other["opens_under_key"], other["key_part_matches"]), (False, False))

    def test_masks_an_envelope_that_holds_a_client_hash_or_key(self):
        hash = client_hash("a@b.c", PASSWORD, "s")
        key = ok("key").rstrip("\n")
        for secret in (hash, key):
            with self.subTest(secret=secret):
                got = self.kind_of(envelope(secret))
                self.assertEqual((got["kind"], got["content_first8"], got["content_length"]),
                                 ("otp_envelope", secret[:8], len(secret)))
                self.assertNotIn(secret, json.dumps(got) + ok("inspect", envelope(secret)))

    def test_opens_a_token_with_the_hash_masked(self):
        hash = client_hash("a@b.c", PASSWORD, "s")
        token = ok("token", "make", "--user-id", "7", stdin=hash).rstrip("\n")
        got = self.kind_of(token)
        self.assertEqual((got["user_id"], got["client_hash_first8"], got["client_hash_length"],
                          got["client_hash_form"]), ("7", hash[:8], 64, True))
        self.assertNotIn("client_hash", got)


class Terminal(unittest.TestCase):
    def test_password_prompt_does_not_echo(self):
        import pty
        import select
        pid, fd = pty.fork()
        if pid == 0:
            os.execv(QUORVANE, [QUORVANE, "client-hash", "--email", "a@b.c", "--salt", "s"])
        seen = b""

        def read_until(pattern):
            nonlocal seen
            while pattern not in seen:
                ready, _, _ = select.select([fd], [], [], 10)
                self.assertTrue(ready, f"no {pattern!r} in {seen!r}")
                try:
                    chunk = os.read(fd, 1024)
                except OSError:
                    break
                if not chunk:
                    break
                seen += chunk

        read_until(b"Password: ")
        os.write(fd, (PASSWORD + "\n").encode())
        read_until(client_hash("a@b.c", PASSWORD, "s").encode())
        _, status = os.waitpid(pid, 0)
        os.close(fd)
        self.assertEqual(os.waitstatus_to_exitcode(status), 0)
        self.assertNotIn(PASSWORD.encode(), seen)

    def test_interrupted_prompt_gives_the_echo_back(self):
        import pty
        import select
        import signal
        import termios
        pid, fd = pty.fork()
        if pid == 0:
            os.execv(QUORVANE, [QUORVANE, "client-hash", "--email", "a@b.c", "--salt", "s"])
        seen = b""
        while b"Password: " not in seen:
            ready, _, _ = select.select([fd], [], [], 10)
            self.assertTrue(ready, f"no prompt in {seen!r}")
            seen += os.read(fd, 1024)
        # The master side reports the terminal's settings: echo is off at the prompt.
        self.assertFalse(termios.tcgetattr(fd)[3] & termios.ECHO)
        os.write(fd, b"\x03")  # Ctrl-C
        _, status = os.waitpid(pid, 0)
        try:
            self.assertTrue(os.WIFSIGNALED(status) and os.WTERMSIG(status) == signal.SIGINT)
            self.assertTrue(termios.tcgetattr(fd)[3] & termios.ECHO)
        finally:
            os.close(fd)


class CommandLine(unittest.TestCase):
    def test_usage_errors_exit_2_with_one_line(self):
        cases = [
            [], ["bogus"], ["otp"], ["seed", "frobnicate"], ["key", "extra"],
            ["client-hash", "--email", "a@b.c"],
            ["client-hash", "--email", "a@b.c", "--salt", "s", "--password", "x"],
            ["seed", "verify", "SEED"], ["token", "make"], ["salt", "--no-such-option"],
            ["seed", "verify", "--key-file", "/nonexistent/key", "SEED"],
        ]
        for args in cases:
            with self.subTest(args=args):
                code, out, err = run(*args, stdin="x\n")
                self.assertEqual((code, out), (2, ""))
                self.assertEqual(len(err.strip().splitlines()), 1, err)

    def test_text_that_is_not_utf8_gives_an_absent_result(self):
        bad = b"\xc3\x28"
        cases = [  # (arguments, standard input)
            (["client-hash", "--email", bad, "--salt", "s"], b"pw\n"),
            (["client-hash", "--email", "a@b.c", "--salt", "s"], bad + b"\n"),
            (["otp", "encode", bad], b""),
            (["seed", "encode", "--email", bad], b"pw\n"),
            (["token", "make", "--user-id", bad], b"0" * 64),
        ]
        for args, stdin in cases:
            with self.subTest(args=args):
                code, out, err = run(*args, stdin=stdin)
                self.assertEqual((code, out), (1, ""))
                self.assertEqual(len(err.splitlines()), 1, err)

    def test_help_and_version(self):
        for args in [[], ["key"], ["otp", "encode"], ["seed", "verify"], ["token", "open"],
                     ["inspect"], ["demo"]]:
            with self.subTest(args=args):
                self.assertIn("Usage:", ok(*args, "--help"))
        self.assertRegex(ok("--version"), r"^quorvane 1\.0 \(@\(#\)PROGRAM:Quorvane  .*\)\n$")

    def test_json_after_or_before_the_command(self):
        self.assertEqual(json.loads(ok("--json", "otp", "decode", envelope("x y"))), {"text": "x y"})


class Demo(unittest.TestCase):
    def test_runs_every_step_and_hides_secrets(self):
        out = ok("demo")
        self.assertIn("all checks hold: yes", out)
        self.assertNotIn("correct horse battery staple", out)
        got = as_json("demo")
        self.assertTrue(got["all_checks_hold"])
        self.assertEqual(list(got["inspect"].values()),
                         ["salt_or_client_hash", "key_text", "otp_envelope", "plain_seed",
                          "keyed_seed", "login_bearer_token"])
        self.assertNotIn("key", got["random"])
        self.assertEqual(got["random"]["key_length"], 44)


if __name__ == "__main__":
    QUORVANE = sys.argv.pop(1)
    unittest.main()
