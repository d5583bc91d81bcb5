#!/usr/bin/env python3
"""Runs the built `quorvane` command: output, exit status, secrets from standard input, --json
and masked forms, failures of output and input, and the process it runs in.
Usage: cli_test.py QUORVANE SOURCE_DIR [unittest arguments]."""

import base64
import json
import os
import re
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "support"))
import oracles  # noqa: E402
from oracles import client_hash, envelope, seed_digest  # noqa: E402

QUORVANE = None
SOURCE_DIR = None
PASSWORD = "Sw0rdfish-Secret!"  # must never appear in any output
MASK = re.compile(r"^([0-9A-Za-z+/]{8})\.\.\. \((\d+) characters\)$")


def run(*args, stdin=b"", timeout=20, cwd=None, pass_fds=()):
    if isinstance(stdin, str):
        stdin = stdin.encode()
    args = [a if isinstance(a, bytes) else str(a) for a in args]
    done = subprocess.run([QUORVANE, *args], input=stdin, capture_output=True, timeout=timeout,
                          cwd=cwd, pass_fds=pass_fds)
    assert done.returncode in (0, 1, 2), f"{args}: exit status {done.returncode}"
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


def open_envelope(text):
    return oracles.open_envelope(text).decode()


def aes_cbc(key_text, iv, plain, pad=True):
    """AES-256-CBC under a key text, by the openssl command: an oracle outside the library."""
    args = ["openssl", "enc", "-aes-256-cbc", "-K", base64.b64decode(key_text).hex(),
            "-iv", iv.hex(), "-nosalt"] + ([] if pad else ["-nopad"])
    return subprocess.run(args, input=plain, capture_output=True, check=True).stdout


def keyed_seed(key_text, plain, pad=True):
    """A keyed seed of the seed text `plain` under `key_text`, made without the library."""
    iv = os.urandom(16)
    return envelope(b64(iv + aes_cbc(key_text, iv, plain, pad)))


class KeyFiles:
    """Two fresh key texts in private files, made by the command."""

    def __init__(self, test):
        self.dir = tempfile.mkdtemp()
        test.addCleanup(shutil.rmtree, self.dir)
        self.paths, self.texts = [], []
        for name in ("one", "two"):
            path = os.path.join(self.dir, name)
            ok("key", "--out", path)
            with open(path) as f:
                self.texts.append(f.read().rstrip("\n"))
            self.paths.append(path)

    def write(self, name, content, mode=0o600):
        path = os.path.join(self.dir, name)
        with open(path, "wb" if isinstance(content, bytes) else "w") as f:
            f.write(content)
        os.chmod(path, mode)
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

    def test_key_out_writes_a_private_new_file_and_replaces_only_when_told(self):
        folder = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, folder)
        path = os.path.join(folder, "key.txt")
        old = os.umask(0)  # the file must be private whatever the umask allows
        try:
            self.assertEqual(run("key", "--out", path), (0, "", ""))
            first = open(path).read()
            self.assertRegex(first, r"^[A-Za-z0-9+/]{43}=\n$")
            self.assertEqual(stat.S_IMODE(os.stat(path).st_mode), 0o600)

            code, out, err = run("key", "--out", path)
            self.assertEqual((code, out), (2, ""))
            self.assertIn("--force", err)
            self.assertEqual(open(path).read(), first)

            os.chmod(path, 0o644)
            self.assertEqual(run("key", "--out", path, "--force")[0], 0)
            self.assertNotEqual(open(path).read(), first)
            self.assertEqual(stat.S_IMODE(os.stat(path).st_mode), 0o600)
            self.assertEqual(os.listdir(folder), ["key.txt"])
        finally:
            os.umask(old)


class ClientHash(unittest.TestCase):
    salt = "5a" * 32

    def test_matches_an_independent_computation(self):
        cases = [  # (e-mail, password as typed on standard input, password used)
            (" User.Name@Example.COM\t", PASSWORD + "\n", PASSWORD),
            ("a@b.c", PASSWORD, PASSWORD),  # no final line feed
            ("a@b.c", PASSWORD + "\r\n", PASSWORD),  # a CR before the final LF goes too
            ("a@b.c", PASSWORD + "\r", PASSWORD + "\r"),  # a CR alone stays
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

    def test_a_salt_not_of_the_form_salt_makes_gets_a_warning_and_its_own_hash(self):
        lower = ok("salt").rstrip("\n")
        cases = [  # (salt, whether it gets the warning)
            (lower, False), ("0123456789" * 6 + "abcd", False),
            ("ABC", True), (lower.upper(), True), ("", True), (lower[:63], True),
            (lower + "0", True), (lower[:63] + "g", True), (" " + lower[1:], True),
        ]
        hashes = set()
        for salt, warned in cases:
            with self.subTest(salt=salt):
                code, out, err = run("client-hash", "--email", "a@b.c", f"--salt={salt}",
                                     stdin=PASSWORD)
                self.assertEqual((code, out), (0, client_hash("a@b.c", PASSWORD, salt) + "\n"))
                self.assertEqual(err.startswith("quorvane: warning: the salt is not 64 lowercase"),
                                 warned, err)
                self.assertEqual(len(err.splitlines()), int(warned))
                if warned:
                    self.assertIn("exact text", err)
                hashes.add(out)
        self.assertEqual(len(hashes), len(cases))  # upper and lower case give two hashes

    def test_empty_or_endless_standard_input_is_a_usage_error(self):
        code, out, err = run("client-hash", "--email", "a@b.c", "--salt", self.salt)
        self.assertEqual((code, out), (2, ""))
        self.assertIn("standard input", err)
        code, out, err = run("client-hash", "--email", "a@b.c", "--salt", self.salt,
                             stdin=b"x" * (1 << 20))
        self.assertEqual((code, out, len(err.splitlines())), (2, "", 1))
        self.assertIn("longer than", err)


class Otp(unittest.TestCase):
    def test_encode_from_standard_input_opens_independently(self):
        for text in ["hello", "h\u00e9llo \u2603", "two\nlines", ""]:
            with self.subTest(text=text):
                # Standard input loses one final line feed, and a carriage return before it.
                for typed in (text + "\n", text + "\r\n"):
                    self.assertEqual(open_envelope(ok("otp", "encode", stdin=typed).rstrip("\n")),
                                     text)
                got = as_json("otp", "encode", stdin=text + "\n")["envelope"]
                self.assertEqual(open_envelope(got) if got else "", text)

    def test_decode_opens_an_independent_envelope(self):
        made = envelope("hello, world")
        self.assertEqual(ok("otp", "decode", stdin=made + "\n"), "hello, world\n")
        self.assertEqual(ok("otp", "decode", "-", stdin=made), "hello, world\n")
        self.assertEqual(as_json("otp", "decode", stdin=made), {"text": "hello, world"})
        # A single value ends in a line feed unless -n / --no-newline says not to; JSON always.
        for args in (["-n", "otp", "decode"], ["otp", "decode", "--no-newline"]):
            with self.subTest(args=args):
                self.assertEqual(ok(*args, stdin=made), "hello, world")
                self.assertEqual(json.loads(ok(*args, "--json", stdin=made)),
                                 {"text": "hello, world"})
        self.assertEqual(ok("-n", "otp", "decode", stdin=ok("otp", "encode", stdin="abc")), "abc")
        self.assertRegex(ok("salt", "-n"), r"^[0-9a-f]{64}$")
        # Not a terminal: the text comes out exactly, controls and all.
        raw = "a\x1b[2Kb\r\u202e"
        self.assertEqual(ok("otp", "decode", stdin=envelope(raw)), raw + "\n")

    def test_the_empty_text_and_its_empty_envelope_are_explained(self):
        rule = "the envelope of the empty text is empty, and an empty envelope opens to nothing"
        cases = [  # (arguments, standard input, exit status, output, on standard error)
            (["otp", "encode"], "\n", 0, "\n", "note: the text is empty; " + rule),
            (["otp", "encode", ""], "", 0, "\n", "note: the text is empty; " + rule),
            (["otp", "encode"], "", 2, "", "for the empty text give an empty line"),
            (["otp", "decode"], "\n", 1, "", "the envelope is empty: " + rule),
            (["otp", "decode"], ok("otp", "encode", stdin="\n"), 1, "", rule),
            (["otp", "decode", ""], "", 1, "", "the envelope is empty: " + rule),
            (["seed", "decode"], "\n", 1, "", "the seed is empty: " + rule),
            (["token", "open"], "\r\n", 1, "", "the token is empty: " + rule),
            (["inspect"], "\n", 1, "kind: unknown\nwhat: the text is empty: " + rule + "\n", rule),
        ]
        for args, stdin, status, out, said in cases:
            with self.subTest(args=args, stdin=stdin):
                code, got, err = run(*args, stdin=stdin)
                self.assertEqual((code, got), (status, out))
                self.assertIn(said, err)
        self.assertEqual(as_json("inspect", stdin="\n", code=1)["kind"], "unknown")
        self.assertEqual(as_json("otp", "encode", stdin="\n"), {"envelope": ""})

    def test_decode_of_what_is_no_envelope_exits_1(self):
        for text in ["not base64!", "QQ==", envelope("abc") + " "]:
            with self.subTest(text=text):
                code, out, err = run("otp", "decode", stdin=text)
                self.assertEqual((code, out), (1, ""))
                self.assertEqual(len(err.splitlines()), 1)

    def test_large_input_is_read_in_blocks(self):
        # The command is held at its first write (nobody reads its output yet) while the
        # kernel's count of its read calls is taken: far fewer than one per byte.
        text = b"x" * (4 << 20)
        with tempfile.TemporaryFile() as source:
            source.write(text)
            source.seek(0)
            proc = subprocess.Popen([QUORVANE, "otp", "encode"], stdin=source,
                                    stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            deadline = time.monotonic() + 20
            reads = None
            while time.monotonic() < deadline:
                try:
                    with open(f"/proc/{proc.pid}/wchan") as f:
                        waiting = f.read()
                    with open(f"/proc/{proc.pid}/io") as f:
                        io = dict(line.split(": ") for line in f.read().splitlines())
                except (FileNotFoundError, PermissionError, ProcessLookupError):
                    break
                if int(io["rchar"]) >= len(text) and "pipe" in waiting:
                    reads = int(io["syscr"])
                    break
                time.sleep(0.01)
            out, _ = proc.communicate(timeout=20)
        self.assertEqual(proc.returncode, 0)
        self.assertEqual(open_envelope(out.decode().rstrip("\n")), text.decode())
        if reads is not None:
            self.assertLess(reads, 1000)


class Seeds(unittest.TestCase):
    def test_plain_seed_decodes_to_the_digest_text(self):
        seed = ok("seed", "encode", "--email", "Ann@x.org", stdin=PASSWORD + "\n").rstrip("\n")
        self.assertEqual(open_envelope(seed),
                         f"Ann@x.org_{PASSWORD}:" + seed_digest("Ann@x.org", PASSWORD))
        self.assertEqual(ok("seed", "decode", stdin=seed), seed_digest("Ann@x.org", PASSWORD) + "\n")
        self.assertEqual(as_json("seed", "decode", stdin=seed)["field"],
                         seed_digest("Ann@x.org", PASSWORD))

    def test_decode_says_when_a_colon_in_the_account_shifts_the_field(self):
        # The field printed is the second ":"-separated one, as the rule gives it; when the
        # e-mail or the password holds ":" that is a piece of them, not the digest.
        cases = [  # (e-mail, password, whether a ":" shifts the field)
            ("a@example.com", "p:w", True),
            ("a:b@example.com", "pw", True),
            ("a@example.com", "p::", True),
            ("a@example.com", PASSWORD, False),
            ("a@example.com", "", False),
        ]
        for email, password, shifted in cases:
            with self.subTest(email=email, password=password):
                seed = ok("seed", "encode", "--email", email, stdin=password + "\n")
                digest = seed_digest(email, password)
                field = f"{email}_{password}:{digest}".split(":")[1]
                code, out, err = run("seed", "decode", stdin=seed)
                self.assertEqual((code, out), (0, field + "\n"))
                self.assertEqual("not the digest" in err, shifted, err)
                self.assertEqual(len(err.splitlines()), int(shifted))
                self.assertEqual(as_json("seed", "decode", stdin=seed),
                                 {"field": field, "account_holds_colon": shifted})
                got = as_json("inspect", stdin=seed)
                self.assertEqual((got["digest"], got["digest_matches"]), (digest, True))

    def test_keyed_seed_verifies_only_under_its_key(self):
        keys = KeyFiles(self)
        seed = as_json("seed", "encode", "--email", "a@b.c", "--key-file", keys.paths[0],
                       stdin=PASSWORD)["seed"]
        self.assertNotIn(keys.texts[0], seed)
        self.assertEqual(ok("seed", "verify", "--key-file", keys.paths[0], stdin=seed),
                         "verifies: yes\n")
        self.assertEqual(as_json("seed", "verify", "--key-file", keys.paths[0], stdin=seed),
                         {"verifies": True})
        got = as_json("seed", "verify", "--key-file", keys.paths[1], stdin=seed, code=1)
        self.assertEqual(got["verifies"], False)
        self.assertIn("does not verify", got["error"])
        self.assertEqual(run("seed", "verify", "--key-file", keys.paths[0],
                             stdin="plainly-not-a-seed")[0], 1)
        # --quiet: the exit status alone.
        self.assertEqual(run("seed", "verify", "--quiet", "--key-file", keys.paths[0],
                             stdin=seed), (0, "", ""))
        self.assertEqual(run("seed", "verify", "--quiet", "--key-file", keys.paths[1],
                             stdin=seed), (1, "", ""))

    def test_decode_of_a_keyed_seed_points_to_verify(self):
        keys = KeyFiles(self)
        seed = ok("seed", "encode", "--email", "a@b.c", "--key-file", keys.paths[0],
                  stdin=PASSWORD)
        code, out, err = run("seed", "decode", stdin=seed)
        self.assertEqual((code, out), (1, ""))
        self.assertIn("keyed seed", err)
        self.assertIn("seed verify --key-file", err)
        self.assertIn("not a seed", run("seed", "decode", stdin=envelope("no colon"))[2])

    def test_every_failed_verification_reads_the_same(self):
        # Without care the library's "Decryption failed" line shows for a bad padding only,
        # telling it from a wrong field: an oracle that opens seeds without the key.
        keys = KeyFiles(self)
        seed_text = f"a@b.c_{PASSWORD}:".encode()
        failing = {
            "bad padding": keyed_seed(keys.texts[0], os.urandom(15) + b"\x00" * 49, pad=False),
            "wrong field": keyed_seed(keys.texts[0], seed_text + keys.texts[1].encode()),
            "other key": keyed_seed(keys.texts[1], seed_text + keys.texts[1].encode()),
            "no envelope": "not a seed",
            "ragged blocks": envelope(b64(os.urandom(16 + 33))),
        }
        self.assertEqual(
            ok("seed", "verify", "--key-file", keys.paths[0],
               stdin=keyed_seed(keys.texts[0], seed_text + keys.texts[0].encode())),
            "verifies: yes\n")
        for args in (["seed", "verify"], ["seed", "verify", "--json"], ["inspect"]):
            seen = set()
            for name, seed in failing.items():
                code, out, err = run(*args, "--key-file", keys.paths[0], stdin=seed)
                self.assertNotIn("Decryption failed", out + err)
                seen.add((code, out, err))
            if args[0] == "seed":
                with self.subTest(args=args):
                    self.assertEqual(len(seen), 1, seen)
        # inspect says the same "verifies: no" for each failure that looks like a keyed seed.
        for name in ("bad padding", "wrong field", "other key"):
            with self.subTest(name=name):
                got = as_json("inspect", "--key-file", keys.paths[0], stdin=failing[name])
                keyed = [r for r in got["readings"] if r["kind"] == "keyed_seed"]
                self.assertEqual(len(keyed), 1)
                self.assertEqual(keyed[0]["verifies"], False)
                self.assertNotIn("email", keyed[0])


class KeyFile(unittest.TestCase):
    def commands(self, path):
        """Every command that takes --key-file, with an input it would otherwise accept."""
        seed = envelope("x")
        return [(["seed", "encode", "--email", "a@b.c", "--key-file", path], PASSWORD),
                (["seed", "verify", "--key-file", path], seed),
                (["inspect", "--key-file", path], seed)]

    def test_a_key_file_without_a_key_text_gets_one_diagnosis_everywhere(self):
        keys = KeyFiles(self)
        contents = ["", "short", "not base64 at all!!!!!!!!!!!!!!!!!!!!!!!!!!!",
                    b64(b"x" * 31), b64(b"x" * 33), b64(b"x" * 16) + "\n",
                    keys.texts[0] + "\n\n", " " + keys.texts[0]]
        lines = set()
        for content in contents:
            path = keys.write("bad", content)
            for args, stdin in self.commands(path):
                with self.subTest(content=content, command=args[:2]):
                    code, out, err = run(*args, stdin=stdin)
                    self.assertEqual((code, out), (2, ""))
                    self.assertEqual(len(err.splitlines()), 1, err)
                    self.assertIn(path, err)
                    self.assertIn("key text", err)
                    lines.add(err)
        self.assertEqual(len(lines), 1, lines)
        for ending in ("\n", "\r\n", ""):
            path = keys.write("fine", keys.texts[0] + ending)
            ok("seed", "encode", "--email", "a@b.c", "--key-file", path, stdin=PASSWORD)

    def test_a_key_file_must_be_a_small_regular_file(self):
        keys = KeyFiles(self)
        fifo = os.path.join(keys.dir, "fifo")
        os.mkfifo(fifo)
        big = keys.write("big", keys.texts[0] + "\n" + "#" * 8192)
        for path in ["/dev/zero", "/dev/urandom", fifo, keys.dir, big,
                     os.path.join(keys.dir, "missing")]:
            for args, stdin in self.commands(path):
                with self.subTest(path=path, command=args[:2]):
                    code, out, err = run(*args, stdin=stdin, timeout=10)
                    self.assertEqual((code, out, len(err.splitlines())), (2, "", 1), err)
                    self.assertIn(path, err)

    def test_a_key_file_others_can_read_gives_a_warning(self):
        keys = KeyFiles(self)
        shared = keys.write("shared", keys.texts[0] + "\n", mode=0o644)
        code, out, err = run("seed", "encode", "--email", "a@b.c", "--key-file", shared,
                             stdin=PASSWORD)
        self.assertEqual(code, 0)
        self.assertIn("warning", err)
        self.assertIn(shared, err)
        self.assertEqual(run("seed", "encode", "--email", "a@b.c", "--key-file", keys.paths[0],
                             stdin=PASSWORD)[2], "")


class PasswordSource(unittest.TestCase):
    """--password-file and --password-fd: the password from a file checked as a key file is, or
    from a descriptor read to its end; never from the command line."""

    salt = "5a" * 32
    COMMANDS = [["client-hash", "--email", "a@b.c", "--salt", salt],
                ["seed", "encode", "--email", "a@b.c"]]

    def opens_to(self, args, out, password):
        """Whether the output of `args` is the hash or the seed of `password`."""
        if args[0] == "client-hash":
            return out == client_hash("a@b.c", password, self.salt) + "\n"
        return open_envelope(out.rstrip("\n")) == f"a@b.c_{password}:" + seed_digest(
            "a@b.c", password)

    def pipe(self, content):
        """A descriptor that gives `content` and then its end: a pipe, or for more than a pipe
        holds, an unlinked file."""
        if len(content) > 4096:
            with tempfile.TemporaryFile() as file:
                file.write(content.encode())
                file.flush()
                read = os.open(f"/proc/self/fd/{file.fileno()}", os.O_RDONLY)
        else:
            read, write = os.pipe()
            os.write(write, content.encode())
            os.close(write)
        self.addCleanup(os.close, read)
        return read

    def test_the_password_comes_from_the_file_or_descriptor_not_standard_input(self):
        keys = KeyFiles(self)
        for content, password in [("pw\n", "pw"), ("pw", "pw"), ("pw\r\n", "pw"),
                                  (" p w \n", " p w "), (PASSWORD + "\n", PASSWORD)]:
            path = keys.write("password", content)
            for args in self.COMMANDS:
                with self.subTest(content=content, command=args[0]):
                    code, out, err = run(*args, "--password-file", path, stdin="other\n")
                    self.assertEqual((code, err), (0, ""))
                    self.assertTrue(self.opens_to(args, out, password), out)
                    fd = self.pipe(content)
                    code, out, err = run(*args, "--password-fd", fd, stdin="other\n",
                                         pass_fds=(fd,))
                    self.assertEqual((code, err), (0, ""))
                    self.assertTrue(self.opens_to(args, out, password), out)
        # Standard input itself, read to its end.
        out = ok(*self.COMMANDS[0], "--password-fd", "0", stdin="pw\n")
        self.assertTrue(self.opens_to(self.COMMANDS[0], out, "pw"))

    def test_an_unusable_file_or_descriptor_is_a_usage_error_that_names_it(self):
        keys = KeyFiles(self)
        fifo = os.path.join(keys.dir, "fifo")
        os.mkfifo(fifo)
        two = keys.write("two", PASSWORD + "\nmore\n")
        big = keys.write("big", "x" * (65 * 1024))
        empty = keys.write("empty", "")
        line_feed = keys.write("line-feed", "\n")
        primary, secondary = os.openpty()
        self.addCleanup(os.close, primary)
        self.addCleanup(os.close, secondary)
        write_only = os.open(os.devnull, os.O_WRONLY)
        self.addCleanup(os.close, write_only)
        # (options, descriptors to pass, words the one line holds); a descriptor that is a str
        # is a fresh pipe that gives that text.
        cases = [
            (["--password-file", two], (), [two, "more than one line"]),
            (["--password-file", big], (), [big, "larger than"]),
            (["--password-file", fifo], (), [fifo, "not a regular file"]),
            (["--password-file", keys.dir], (), [keys.dir, "not a regular file"]),
            (["--password-file", "/dev/zero"], (), ["/dev/zero"]),
            (["--password-file", os.path.join(keys.dir, "missing")], (), ["missing"]),
            (["--password-file", empty], (), ["empty password", "--allow-empty-password"]),
            (["--password-file", line_feed], (), ["empty password"]),
            (["--password-file="], (), ["--password-file needs a file name"]),
            (["--password-fd"], PASSWORD + "\nmore", ["more than one line"]),
            (["--password-fd"], "", ["empty password"]),
            (["--password-fd"], "x" * (65 * 1024), ["more than"]),
            (["--password-fd", secondary], (secondary,), ["terminal"]),
            (["--password-fd", write_only], (write_only,), ["cannot read"]),
            (["--password-fd", "57"], (), ["descriptor 57", "Bad file descriptor"]),
            (["--password-fd", "1"], (), ["standard output"]),
            (["--password-fd", "2"], (), ["standard output"]),
            (["--password-fd", "three"], (), ["--password-fd needs"]),
            (["--password-fd", "-3"], (), ["--password-fd needs"]),
            (["--password-fd="], (), ["--password-fd needs"]),
            (["--password-fd", "0", "--password-file", two], (), ["excludes"]),
        ]
        for options, fds, said in cases:
            for args in self.COMMANDS:
                with self.subTest(options=options, fds=fds, command=args[0]):
                    given, passed = options, fds
                    if isinstance(fds, str):
                        passed = (self.pipe(fds),)
                        given = [*options, passed[0]]
                    code, out, err = run(*args, *given, stdin=PASSWORD + "\n", pass_fds=passed)
                    self.assertEqual((code, out, len(err.splitlines())), (2, "", 1), err)
                    for word in said:
                        self.assertIn(word, err)
                    self.assertNotIn(PASSWORD, err)
        # The empty password when asked for.
        pipe = self.pipe("\n")
        for source, fds in ((["--password-file", empty], ()), (["--password-fd", pipe], (pipe,))):
            with self.subTest(source=source[0]):
                code, out, err = run(*self.COMMANDS[0], *source, "--allow-empty-password",
                                     pass_fds=fds)
                self.assertEqual((code, err), (0, ""))
                self.assertTrue(self.opens_to(self.COMMANDS[0], out, ""))

    def test_a_descriptor_the_caller_did_not_open_is_never_read(self):
        # The command keeps standard output on a descriptor of its own, the lowest free one;
        # named by --password-fd it must read as not open, not as the output (a socket's, which
        # can be read, would hold the command or give it what the reader sent).
        import socket
        mine, theirs = socket.socketpair()
        self.addCleanup(mine.close)
        mine.sendall(b"sent by the reader\n")
        with theirs:
            done = subprocess.run([QUORVANE, *self.COMMANDS[0], "--password-fd", "3"],
                                  stdin=subprocess.DEVNULL, stdout=theirs, stderr=subprocess.PIPE,
                                  timeout=10)
        self.assertEqual(done.returncode, 2)
        self.assertIn(b"password descriptor 3: Bad file descriptor", done.stderr)

    def test_a_password_file_others_can_read_gives_a_warning(self):
        keys = KeyFiles(self)
        shared = keys.write("shared", "pw\n", mode=0o644)
        code, out, err = run(*self.COMMANDS[0], "--password-file", shared)
        self.assertEqual(code, 0)
        self.assertTrue(self.opens_to(self.COMMANDS[0], out, "pw"))
        self.assertEqual(err, f"quorvane: warning: other users can read the password file {shared}; "
                              "chmod 600 it\n")

    def test_no_prompt_at_a_terminal_when_the_password_comes_from_a_file(self):
        keys = KeyFiles(self)
        path = keys.write("password", PASSWORD + "\n")
        pid, fd, read_until = pty_command(
            self, [QUORVANE, "seed", "encode", "--email", "a@b.c", "--password-file", path])
        seen = read_until(b"\r\n")
        self.assertEqual(os.waitstatus_to_exitcode(os.waitpid(pid, 0)[1]), 0)
        self.assertNotIn(b"Password", seen)
        self.assertEqual(open_envelope(seen.split(b"\r\n")[0].decode()),
                         f"a@b.c_{PASSWORD}:" + seed_digest("a@b.c", PASSWORD))


class Tokens(unittest.TestCase):
    hash = client_hash("a@b.c", PASSWORD, "salt")

    def test_make_from_stdin_and_open_masked_or_revealed(self):
        token = ok("token", "make", "--user-id", "user:42", stdin=self.hash + "\n").rstrip("\n")
        user, inner = open_envelope(token).rsplit(":", 1)
        self.assertEqual((user, open_envelope(inner)), ("user:42", self.hash))

        out = ok("token", "open", stdin=token)
        self.assertNotIn(self.hash, out)
        self.assertRegex(out, r"(?m)^user id: +user:42$")
        mask = re.search(r"(?m)^client hash: +(.*)$", out).group(1)
        self.assertEqual(MASK.match(mask).groups(), (self.hash[:8], "64"))

        masked = as_json("token", "open", stdin=token)
        self.assertEqual(masked, {"user_id": "user:42", "client_hash_first8": self.hash[:8],
                                  "client_hash_length": 64})
        revealed = as_json("token", "open", "--reveal", stdin=token)
        self.assertEqual(revealed["client_hash"], self.hash)

    def test_make_refuses_what_is_no_client_hash(self):
        for typed in [self.hash.upper(), self.hash[:63], self.hash + "0", "", "zz" * 32,
                      self.hash[:32] + " " + self.hash[33:]]:
            with self.subTest(typed=typed):
                code, out, err = run("token", "make", "--user-id", "7", stdin=typed + "\n")
                self.assertEqual((code, out), (1, ""))
                self.assertEqual(len(err.splitlines()), 1)
                if typed:
                    self.assertNotIn(typed, err)

    def test_open_of_what_is_no_token_exits_1(self):
        for text in ["zz", envelope("no colon here"), envelope("id:not-an-envelope")]:
            with self.subTest(text=text):
                self.assertEqual(run("token", "open", stdin=text)[0], 1)

    def test_user_ids_cannot_act_on_the_terminal(self):
        # A user id that moves the cursor would rewrite what a support engineer sees.
        user = "1337\r\x1b[2Kuser id:     42\x7f\u0085\u202e\u2066x\\"
        token = envelope(user + ":" + envelope(self.hash))
        out = ok("token", "open", stdin=token)
        self.assertEqual(re.findall(r"[\x00-\x1f\x7f\u0080-\u009f\u202a-\u202e\u2066-\u2069]",
                                    out), ["\n", "\n"])
        self.assertIn(r"1337\x0D\x1B[2Kuser id:     42\x7F\u{0085}\u{202E}\u{2066}x\\", out)
        self.assertEqual(as_json("token", "open", stdin=token)["user_id"], user)
        # JSON keeps the exact text, with every such character as a \u escape.
        for args in (["token", "open"], ["otp", "decode"]):
            with self.subTest(args=args):
                raw = ok(*args, "--json", stdin=token if args[0] == "token" else envelope(user))
                acting = r"[\x00-\x1f\x7f\u0080-\u009f\u202a-\u202e\u2066-\u2069]"
                self.assertEqual(re.findall(acting, raw), ["\n"] * raw.count("\n"))
                self.assertIn(r"\u007f\u0085\u202e\u2066", raw)
                self.assertEqual(list(json.loads(raw).values())[0], user)
        self.assertIn(r"\x1B", ok("inspect", stdin=token))


class Inspect(unittest.TestCase):
    def kind_of(self, text, *extra, code=0):
        return as_json("inspect", *extra, stdin=text, code=code)

    def kinds(self, got):
        return {r["kind"] for r in got["readings"]} if got["kind"] == "ambiguous" else {got["kind"]}

    def test_tells_each_kind(self):
        keys = KeyFiles(self)
        hash = client_hash("a@b.c", PASSWORD, "s")
        token = ok("token", "make", "--user-id", "7", stdin=hash).rstrip("\n")
        keyed = ok("seed", "encode", "--email", "a@b.c", "--key-file", keys.paths[0],
                   stdin=PASSWORD).rstrip("\n")
        # No e-mail and no password: the shortest seed text, whose AES envelope is 64 bytes.
        shortest = ok("seed", "encode", "--email", "", "--key-file", keys.paths[0],
                      stdin="\n").rstrip("\n")
        cases = [
            (keys.texts[0], [], "key_text"),
            (ok("salt").rstrip("\n"), [], "salt_or_client_hash"),
            (hash, [], "salt_or_client_hash"),
            (envelope("just a note"), [], "otp_envelope"),
            (ok("seed", "encode", "--email", "a@b.c", stdin=PASSWORD).rstrip("\n"), [],
             "plain_seed"),
            (keyed, ["--key-file", keys.paths[0]], "keyed_seed"),
            (shortest, ["--key-file", keys.paths[0]], "keyed_seed"),
            (token, [], "login_bearer_token"),
        ]
        for text, extra, kind in cases:
            with self.subTest(kind=kind):
                got = self.kind_of(text, *extra)
                self.assertIn(kind, self.kinds(got))
                if kind != "key_text":  # a key text may open as an envelope too, seldom
                    self.assertEqual(got["kind"], kind)
                dumped = json.dumps(got) + ok("inspect", *extra, stdin=text)
                for secret in (PASSWORD, hash, keys.texts[0]):
                    self.assertNotIn(secret, dumped)
        for text in ["plain words", b64(b"\x00\x00\xff\xff")]:
            with self.subTest(text=text):
                self.assertEqual(self.kind_of(text, code=1)["kind"], "unknown")

    def test_an_argument_that_names_a_file_is_refused_with_the_way_to_read_it(self):
        keys = KeyFiles(self)
        seed = keys.write("plain.seed", ok("seed", "encode", "--email", "a@b.c", stdin=PASSWORD))
        for name in ("plain.seed", seed):
            with self.subTest(name=name):
                code, out, err = run("inspect", name, cwd=keys.dir)
                self.assertEqual((code, out), (2, ""))
                self.assertEqual(err, f"quorvane: {name} is a file; use < {name}\n")
        self.assertIn("plain_seed", ok("inspect", "-", stdin=open(seed).read()))

    def test_shared_forms_show_every_reading(self):
        # The envelope of a 16-byte text has the form of a key text.
        got = self.kind_of(envelope("sixteen bytes!!!"))
        self.assertEqual(got["kind"], "ambiguous")
        self.assertEqual(self.kinds(got), {"key_text", "otp_envelope"})
        # The envelope of Base64 text of whole blocks may be a keyed seed, or just that text;
        # without the key nothing tells.
        got = self.kind_of(envelope(b64(os.urandom(80))))
        self.assertEqual(self.kinds(got), {"keyed_seed", "otp_envelope"})
        keyed = [r for r in got["readings"] if r["kind"] == "keyed_seed"][0]
        self.assertNotIn("email", keyed)
        text = ok("inspect", stdin=envelope("sixteen bytes!!!"))
        self.assertRegex(text, r"(?m)^kind: +ambiguous$")
        self.assertRegex(text, r"(?m)^reading 2$")

    def test_opens_a_plain_seed_and_checks_its_digest(self):
        email = "first_last@x.org"
        seed = ok("seed", "encode", "--email", email, stdin="p_w:d\n").rstrip("\n")
        got = self.kind_of(seed)
        self.assertEqual((got["email"], got["password_length"], got["digest_matches"]),
                         (email, 5, True))
        # Every other place the e-mail may end is shown too.
        self.assertEqual([(o["email"], o["password_length"]) for o in got["other_splits"]],
                         [("first", 16), ("first_last@x.org_p", 3)])
        forged = envelope(f"{email}_p_w:d:" + seed_digest(email, "other"))
        got = self.kind_of(forged)
        self.assertEqual(got["kind"], "ambiguous")
        plain = [r for r in got["readings"] if r["kind"] == "plain_seed"][0]
        self.assertFalse(plain["digest_matches"])
        one = ok("inspect", stdin=ok("seed", "encode", "--email", "a@b.c", stdin="x"))
        self.assertRegex(one, r"(?m)^password: +1 character \(not shown\)$")

    def test_opens_a_keyed_seed_only_under_its_key(self):
        keys = KeyFiles(self)
        seed = ok("seed", "encode", "--email", "a@b.c", "--key-file", keys.paths[0],
                  stdin=PASSWORD).rstrip("\n")
        self.assertNotIn("email", json.dumps(self.kind_of(seed)))
        got = self.kind_of(seed, "--key-file", keys.paths[0])
        self.assertEqual((got["kind"], got["email"], got["password_length"], got["verifies"]),
                         ("keyed_seed", "a@b.c", len(PASSWORD), True))
        # Under another key: a seed whose padding checks under it, made so, never "opens".
        other = keyed_seed(keys.texts[1], f"a@b.c_{PASSWORD}:".encode() + keys.texts[0].encode())
        for text in (seed, other):
            got = self.kind_of(text, "--key-file", keys.paths[1])
            keyed = [r for r in got["readings"] if r["kind"] == "keyed_seed"][0]
            self.assertEqual(keyed["verifies"], False)
            self.assertNotIn("email", json.dumps(got))

    def test_masks_an_envelope_that_holds_a_client_hash_or_key(self):
        hash = client_hash("a@b.c", PASSWORD, "s")
        key = ok("key").rstrip("\n")
        for secret in (hash, key):
            with self.subTest(secret=secret):
                got = self.kind_of(envelope(secret))
                self.assertEqual((got["kind"], got["content_first8"], got["content_length"]),
                                 ("otp_envelope", secret[:8], len(secret)))
                self.assertNotIn(secret, json.dumps(got) + ok("inspect", stdin=envelope(secret)))

    def test_opens_a_token_with_the_hash_masked(self):
        hash = client_hash("a@b.c", PASSWORD, "s")
        token = ok("token", "make", "--user-id", "7", stdin=hash).rstrip("\n")
        got = self.kind_of(token)
        self.assertEqual((got["user_id"], got["client_hash_first8"], got["client_hash_length"],
                          got["client_hash_form"]), ("7", hash[:8], 64, True))
        self.assertNotIn("client_hash", got)


def pty_command(test, argv, env=None, stderr_null=False):
    """Starts argv on a new pseudo-terminal (its standard error on /dev/null when
    `stderr_null`); returns (pid, fd, read_until)."""
    import pty
    import select
    pid, fd = pty.fork()
    if pid == 0:
        if stderr_null:
            os.dup2(os.open("/dev/null", os.O_WRONLY), 2)
        os.execve(argv[0], argv, env or os.environ)
    test.addCleanup(lambda: os.close(fd))
    seen = [b""]

    def read_until(pattern, timeout=10, count=1):
        while seen[0].count(pattern) < count:
            ready, _, _ = select.select([fd], [], [], timeout)
            test.assertTrue(ready, f"no {pattern!r} in {seen[0]!r}")
            try:
                chunk = os.read(fd, 1024)
            except OSError:
                break
            if not chunk:
                break
            seen[0] += chunk
        return seen[0]

    return pid, fd, read_until


class Terminal(unittest.TestCase):
    def test_password_prompt_does_not_echo(self):
        pid, fd, read_until = pty_command(
            self, [QUORVANE, "client-hash", "--email", "a@b.c", "--salt", "s"])
        read_until(b"Password: ")
        os.write(fd, (PASSWORD + "\n").encode())
        seen = read_until(client_hash("a@b.c", PASSWORD, "s").encode())
        _, status = os.waitpid(pid, 0)
        self.assertEqual(os.waitstatus_to_exitcode(status), 0)
        self.assertNotIn(PASSWORD.encode(), seen)

    def exit_status(self, pid):
        return os.waitstatus_to_exitcode(os.waitpid(pid, 0)[1])

    def test_prompts_go_to_the_terminal_even_when_standard_error_does_not(self):
        for args, prompt, typed in [
                (["client-hash", "--email", "a@b.c", "--salt", "s"], b"Password: ", PASSWORD),
                (["token", "make", "--user-id", "7"], b"Client hash: ", "0" * 64)]:
            with self.subTest(args=args[0]):
                pid, fd, read_until = pty_command(self, [QUORVANE, *args], stderr_null=True)
                read_until(prompt)
                os.write(fd, (typed + "\n").encode())
                self.assertEqual(self.exit_status(pid), 0)
        pid, fd, read_until = pty_command(self, [QUORVANE, "otp", "decode"], stderr_null=True)
        read_until(b"end it with Ctrl-D")
        os.write(fd, envelope("typed").encode() + b"\n\x04")
        read_until(b"typed\r\n")
        self.assertEqual(self.exit_status(pid), 0)

    def test_making_a_seed_asks_for_the_password_twice(self):
        cases = [  # (extra arguments, lines typed, exit status, what the terminal shows last)
            ([], [PASSWORD, PASSWORD], 0, None),
            ([], [PASSWORD, PASSWORD + "x"], 2, b"the two passwords typed differ"),
            # Of one length: the two are compared by what they hold.
            ([], [PASSWORD, PASSWORD[:-1] + "?"], 2, b"the two passwords typed differ"),
            (["--no-confirm"], [PASSWORD], 0, None),
        ]
        for extra, lines, status, shown in cases:
            with self.subTest(extra=extra, lines=len(lines)):
                pid, fd, read_until = pty_command(
                    self, [QUORVANE, "seed", "encode", "--email", "a@b.c", *extra])
                prompts = [b"Password: ", b"Repeat the password: "]
                for prompt, line in zip(prompts, lines):
                    read_until(prompt)
                    os.write(fd, (line + "\n").encode())
                seen = read_until(shown or b"\r\n", count=1 if shown else len(lines) + 1)
                self.assertEqual(self.exit_status(pid), status)
                self.assertEqual(seen.count(b"Repeat the password: "), 0 if extra else 1)
                self.assertNotIn(PASSWORD.encode(), seen)
                if status == 0:
                    seed = seen.split(b"\r\n")[-2].decode()
                    self.assertEqual(open_envelope(seed),
                                     f"a@b.c_{PASSWORD}:" + seed_digest("a@b.c", PASSWORD))

    def test_an_empty_password_at_a_prompt_only_when_asked_for(self):
        args = [QUORVANE, "client-hash", "--email", "a@b.c", "--salt", "s"]
        pid, fd, read_until = pty_command(self, args)
        read_until(b"Password: ")
        os.write(fd, b"\n")
        read_until(b"--allow-empty-password")
        self.assertEqual(self.exit_status(pid), 2)
        pid, fd, read_until = pty_command(self, args + ["--allow-empty-password"])
        read_until(b"Password: ")
        os.write(fd, b"\n")
        read_until(client_hash("a@b.c", "", "s").encode())
        self.assertEqual(self.exit_status(pid), 0)
        # From standard input the empty password stays valid, as in the library.
        self.assertEqual(ok(*args[1:], stdin="\n"), client_hash("a@b.c", "", "s") + "\n")

    def test_ctrl_d_at_a_prompt_ends_its_line(self):
        for typed in (b"\x04", b"abc\x04\x04"):
            with self.subTest(typed=typed):
                pid, fd, read_until = pty_command(
                    self, [QUORVANE, "token", "make", "--user-id", "7"])
                read_until(b"Client hash: ")
                os.write(fd, typed)
                seen = read_until(b"quorvane: ")
                self.assertEqual(self.exit_status(pid), 2 if typed == b"\x04" else 1)
                self.assertIn(b"Client hash: \r\nquorvane: ", seen)

    def test_interrupted_prompt_gives_the_echo_back(self):
        import termios
        pid, fd, read_until = pty_command(
            self, [QUORVANE, "client-hash", "--email", "a@b.c", "--salt", "s"])
        read_until(b"Password: ")
        # The master side reports the terminal's settings: echo is off at the prompt.
        self.assertFalse(termios.tcgetattr(fd)[3] & termios.ECHO)
        os.write(fd, b"\x03")  # Ctrl-C
        _, status = os.waitpid(pid, 0)
        self.assertTrue(os.WIFSIGNALED(status) and os.WTERMSIG(status) == signal.SIGINT)
        self.assertTrue(termios.tcgetattr(fd)[3] & termios.ECHO)

    def test_suspend_and_fg_at_the_prompt_keep_echo_off(self):
        import termios
        shell = shutil.which("bash")
        if shell is None:
            self.skipTest("needs bash for job control")
        folder = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, folder)
        errors = os.path.join(folder, "errors")
        # The prompt after fg goes where the first one went, the terminal, also when standard
        # error goes to a file.
        for redirect in ("", f" 2>'{errors}'"):
            with self.subTest(redirect=redirect):
                env = dict(os.environ, PS1="$ ", TERM="dumb")
                pid, fd, read_until = pty_command(
                    self, [shell, "--norc", "--noprofile", "--noediting", "-i"], env)
                read_until(b"$ ")
                os.write(fd, f"'{QUORVANE}' client-hash --email a@b.c --salt s{redirect}\n"
                         .encode())
                read_until(b"Password: ")
                os.write(fd, b"\x1a")  # Ctrl-Z
                read_until(b"Stopped")
                read_until(b"$ ", count=2)
                self.assertTrue(termios.tcgetattr(fd)[3] & termios.ECHO)  # the shell has it back
                os.write(fd, b"fg\n")
                read_until(b"Password: ", count=2)  # the prompt again
                time.sleep(0.2)
                self.assertFalse(termios.tcgetattr(fd)[3] & termios.ECHO)
                os.write(fd, (PASSWORD + "\n").encode())
                seen = read_until(client_hash("a@b.c", PASSWORD, "s").encode())
                os.write(fd, b"exit\n")
                os.waitpid(pid, 0)
                self.assertNotIn(PASSWORD.encode(), seen)
                if redirect:
                    self.assertNotIn("Password", open(errors).read())

    def test_commands_that_read_a_text_say_so_at_a_terminal(self):
        pid, fd, read_until = pty_command(self, [QUORVANE, "otp", "decode"])
        read_until(b"reading the envelope from the terminal")
        os.write(fd, envelope("typed").encode() + b"\n\x04")
        read_until(b"typed\r\n")
        _, status = os.waitpid(pid, 0)
        self.assertEqual(os.waitstatus_to_exitcode(status), 0)

    def test_a_single_value_is_made_safe_only_on_a_terminal(self):
        pid, fd, read_until = pty_command(self, [QUORVANE, "otp", "decode", "-"])
        read_until(b"terminal")
        os.write(fd, envelope("a\x1bb").encode() + b"\n\x04")
        read_until(b"a\\x1Bb")
        os.waitpid(pid, 0)


class Output(unittest.TestCase):
    def test_write_failures_exit_1_with_one_line(self):
        cases = {
            "full": ("key > /dev/full", b""),
            "closed": ("salt >&-", b""),
            "closed json": ("--json salt >&-", b""),
            "help to a full disk": ("--help > /dev/full", b""),
        }
        for name, (line, stdin) in cases.items():
            with self.subTest(name=name):
                done = subprocess.run(["sh", "-c", f'exec "$0" {line}', QUORVANE], input=stdin,
                                      capture_output=True, timeout=20)
                self.assertEqual(done.returncode, 1)
                self.assertEqual(len(done.stderr.splitlines()), 1, done.stderr)
                self.assertIn(b"cannot write", done.stderr)

    def test_a_reader_that_goes_away_is_a_failure_not_a_signal_and_not_a_message(self):
        # As a filter that dies of SIGPIPE says nothing, so does the command: status 1 alone.
        for args in (["otp", "encode"], ["--json", "otp", "encode"]):
            with self.subTest(args=args):
                proc = subprocess.Popen([QUORVANE, *args], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                proc.stdin.write(b"y" * (1 << 20))
                proc.stdin.close()
                proc.stdout.read(1)
                proc.stdout.close()
                err = proc.stderr.read()
                proc.wait(timeout=20)
                self.assertEqual((proc.returncode, err), (1, b""))
        done = subprocess.run(["sh", "-c", '"$0" otp encode | head -c 10', QUORVANE],
                              input=b"y" * (1 << 20), capture_output=True, timeout=20)
        self.assertEqual((len(done.stdout), done.stderr), (10, b""))


class CommandLine(unittest.TestCase):
    def test_usage_errors_exit_2_with_one_line_and_no_secret(self):
        secret = "hunter2-" + PASSWORD
        cases = [
            [], ["otp"], ["seed"], ["key", secret],
            ["client-hash", "--email", "a@b.c"],
            ["client-hash", "--email", "a@b.c", "--salt", "s", "--password", secret],
            ["client-hash", "--email", "a@b.c", "--salt", "s", f"--password={secret}"],
            ["seed", "verify", secret], ["token", "make", secret], ["salt", "--no-such-option"],
            ["seed", "verify", "--key-file", "/nonexistent/key", secret],
            [secret], ["seed", secret], ["salt", "-p" + secret],
            ["client-hash", "--email", "a@b.c", "--salt", "s", "-p" + secret],
        ]
        for args in cases:
            with self.subTest(args=args):
                code, out, err = run(*args, stdin="x\n")
                self.assertEqual((code, out), (2, ""))
                self.assertEqual(len(err.strip().splitlines()), 1, err)
                self.assertNotIn(secret, err)
                self.assertNotIn("hunter2", err)
        code, _, err = run("client-hash", "--email", "a@b.c", "--salt", "s", "--password", secret)
        self.assertIn("--password", err)
        self.assertIn("unknown option -p ", run("salt", "-p" + secret)[2])


    def test_an_option_given_with_nothing_after_the_equals_sign_has_the_empty_value(self):
        # "--name=" is the empty text, never the next argument; a file name cannot be empty.
        keys = KeyFiles(self)
        hash = client_hash("a@b.c", PASSWORD, "s")
        made = [  # (arguments, standard input, JSON key, what it must open or hash to)
            (["client-hash", "--salt", "s", "--email="], PASSWORD, "client_hash",
             client_hash("", PASSWORD, "s")),
            (["client-hash", "--email", "a@b.c", "--salt="], PASSWORD, "client_hash",
             client_hash("a@b.c", PASSWORD, "")),
            (["seed", "encode", "--email="], PASSWORD, "seed",
             f"_{PASSWORD}:" + seed_digest("", PASSWORD)),
            (["token", "make", "--user-id="], hash, "token", ":"),
        ]
        for args, stdin, key, expected in made:
            with self.subTest(args=args):
                got = as_json(*args, stdin=stdin)[key]
                if key == "client_hash":
                    self.assertEqual(got, expected)
                elif key == "seed":
                    self.assertEqual(open_envelope(got), expected)
                else:
                    user, inner = open_envelope(got).rsplit(":", 1)
                    self.assertEqual((user, open_envelope(inner)), ("", hash))
        refused = [  # an empty file name: a usage error, never no file at all
            (["key", "--out="], ""),
            (["seed", "encode", "--email", "a@b.c", "--key-file="], PASSWORD),
            (["seed", "verify", "--key-file="], envelope("x")),
            (["inspect", "--key-file="], envelope("x")),
            (["key", "--out", ""], ""),
            (["seed", "encode", "--email", "a@b.c", "--key-file", ""], PASSWORD),
            (["client-hash", "--email", "a@b.c", "--salt", "s", "--password-file="], PASSWORD),
            (["seed", "encode", "--email", "a@b.c", "--password-file="], PASSWORD),
            (["client-hash", "--email", "a@b.c", "--salt", "s", "--password-fd="], PASSWORD),
            (["seed", "encode", "--email", "a@b.c", "--password-fd="], PASSWORD),
        ]
        for args, stdin in refused:
            with self.subTest(args=args):
                code, out, err = run(*args, "--json", stdin=stdin, cwd=keys.dir)
                self.assertEqual(code, 2, err)
                self.assertIn("error", json.loads(out))
                self.assertEqual(len(err.splitlines()), 1, err)
                self.assertFalse(os.path.exists(os.path.join(keys.dir, "--json")))
        # The two tables hold every option that takes a value, as each command's help lists them.
        tried = {(tuple(a for a in args[:2] if not a.startswith("-")), arg.rstrip("="))
                 for args, *_ in made + refused for arg in args if arg.endswith("=")}
        listed = set()
        for path in [("key",), ("client-hash",), ("otp", "encode"), ("otp", "decode"),
                     ("seed", "encode"), ("seed", "decode"), ("seed", "verify"),
                     ("token", "make"), ("token", "open"), ("inspect",), ("demo",), ("salt",)]:
            for option in re.findall(r"(?m)^\s+(--[a-z-]+) [A-Z]+", ok(*path, "--help")):
                listed.add((path, option))
        self.assertEqual(tried, listed)

    def test_a_file_named_where_a_text_to_open_goes_gets_the_way_to_read_it(self):
        keys = KeyFiles(self)
        keys.write("env.txt", envelope("in the file") + "\n")
        openers = [["otp", "decode"], ["seed", "decode"], ["token", "open"], ["inspect"],
                   ["seed", "verify", "--key-file", keys.paths[0]],
                   ["seed", "verify", "--quiet", "--key-file", keys.paths[0]],
                   ["inspect", "--key-file", keys.paths[0]]]
        for args in openers:
            for name in ("env.txt", os.path.join(keys.dir, "env.txt"), "/dev/null"):
                with self.subTest(args=args, name=name):
                    self.assertEqual(run(*args, name, cwd=keys.dir),
                                     (2, "", f"quorvane: {name} is a file; use < {name}\n"))
                    code, out, err = run("--json", *args, name, cwd=keys.dir)
                    self.assertEqual(code, 2)
                    self.assertEqual(json.loads(out)["error"], f"{name} is a file; use < {name}")
        # A text that opens is taken as the text, file or not (with the warning), and a text to
        # wrap is wrapped.
        named = next(e for e in (envelope("a name") for _ in range(100)) if "/" not in e)
        keys.write(named, "")
        code, out, err = run("otp", "decode", named, cwd=keys.dir)
        self.assertEqual((code, out), (0, "a name\n"))
        self.assertIn("other users", err)
        self.assertEqual(open_envelope(ok("otp", "encode", "env.txt").rstrip("\n")), "env.txt")
        # Not a file (nor a directory, which `<` cannot read) and no text: the command's own
        # answer. The directory's name holds a ".", so that it is never Base64 that opens (as
        # a temporary directory's random name can be).
        directory = os.path.join(keys.dir, "a.dir")
        os.mkdir(directory)
        for name in ("missing.txt", directory):
            with self.subTest(name=name):
                code, out, err = run("otp", "decode", name, cwd=keys.dir)
                self.assertEqual((code, out), (1, ""))
                self.assertIn("not a one-time-pad envelope", err)

    def test_usage_errors_name_the_option_and_point_at_the_commands_own_help(self):
        cases = [  # (arguments, the line after "quorvane: ")
            (["-V"], "unknown option -V (see quorvane --help)"),
            (["--frob"], "unknown option --frob (see quorvane --help)"),
            (["--frob", "salt"], "unknown option --frob (see quorvane --help)"),
            (["salt", "--frob"], "salt: unknown option --frob (see quorvane salt --help)"),
            (["seed", "encode", "--frob", "--email", "a"],
             "seed encode: unknown option --frob (see quorvane seed encode --help)"),
            (["client-hash", "--email", "a"],
             "client-hash: --salt is required (see quorvane client-hash --help)"),
            (["seed"], "seed needs a command: encode, decode, verify (see quorvane seed --help)"),
            (["token", "frob"], "token: unknown command (not shown); the commands are make, open "
                                "(see quorvane token --help)"),
        ]
        for args, line in cases:
            with self.subTest(args=args):
                self.assertEqual(run(*args), (2, "", f"quorvane: {line}\n"))

    def test_an_unknown_command_is_said_to_be_one_and_the_commands_listed(self):
        # The word itself is not repeated: it may be a secret typed in the wrong place.
        for args, commands in [(["frobnicate"], "key, salt, client-hash"),
                               (["seed", "frob"], "encode, decode, verify")]:
            with self.subTest(args=args):
                code, out, err = run(*args)
                self.assertEqual((code, out), (2, ""))
                self.assertIn("unknown command", err)
                self.assertIn(commands, err)
                self.assertNotIn("frob", err)

    def test_a_bearer_secret_on_the_command_line_gets_a_warning(self):
        keys = KeyFiles(self)
        seed = ok("seed", "encode", "--email", "a@b.c", stdin=PASSWORD).rstrip("\n")
        cases = [["otp", "decode", envelope("a text")], ["seed", "decode", seed],
                 ["token", "open", envelope("7:" + envelope("a hash"))], ["inspect", seed],
                 ["seed", "verify", "--key-file", keys.paths[0], seed], ["otp", "encode", "some text to hide"]]
        for args in cases:
            with self.subTest(args=args[:2]):
                code, _, err = run(*args)
                self.assertIn("warning", err)
                self.assertIn("other users", err)
                self.assertNotIn(args[-1], err)
                code, _, err = run(*args[:-1], stdin=args[-1])
                self.assertNotIn("warning", err)

    def test_json_failures_carry_the_reason_on_standard_output(self):
        keys = KeyFiles(self)
        bad = keys.write("bad", "short")
        cases = [  # (arguments, standard input, exit status)
            (["--json", "otp", "decode"], "not base64!", 1),
            (["--json", "seed", "verify", "--key-file", bad], envelope("x"), 2),
            (["--json", "frobnicate"], "", 2),
            (["--json", "client-hash", "--email", "a@b.c", "--salt", "s"], "", 2),
        ]
        for args, stdin, status in cases:
            with self.subTest(args=args):
                code, out, err = run(*args, stdin=stdin)
                self.assertEqual(code, status)
                reason = json.loads(out)["error"]
                self.assertTrue(reason)
                self.assertEqual(err.splitlines(), ["quorvane: " + reason])

    def test_text_that_is_not_utf8_gives_an_absent_result(self):
        bad = b"\xc3\x28"
        cases = [  # (arguments, standard input)
            (["client-hash", "--email", bad, "--salt", "s"], b"pw\n"),
            (["client-hash", "--email", "a@b.c", "--salt", "s"], bad + b"\n"),
            (["otp", "encode"], bad),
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
        cmake = open(os.path.join(SOURCE_DIR, "CMakeLists.txt")).read()
        version = re.search(r"project\(Quorvane VERSION (\d+\.\d+\.\d+)", cmake).group(1)
        text = ok("--version")
        self.assertRegex(text, rf"^quorvane {re.escape(version)}\n"
                               r"Unicode (\d+\.\d+(?:\.\d+)*) \(ICU (\d+\.\d+(?:\.\d+)*)\): .*\n$")
        unicode, icu = re.search(r"Unicode (\S+) \(ICU ([^)]+)\)", text).groups()
        for args in (["--json", "--version"], ["--version", "--json"]):
            with self.subTest(args=args):
                self.assertEqual(json.loads(ok(*args)),
                                 {"version": version, "unicode": unicode, "icu": icu})

    def test_version_and_json_are_options_only_before_the_end_of_options(self):
        # After "--" every word is an argument: "--version" there is a text to wrap, and
        # "--json" an argument the command does not take, never a request for JSON.
        code, out, err = run("otp", "encode", "--", "--version")
        self.assertEqual(code, 0, err)
        self.assertEqual(open_envelope(out.rstrip("\n")), "--version")
        cases = [  # (arguments, exit status)
            (["--", "--version"], 2),
            (["salt", "--", "--version"], 2),
            (["salt", "--", "--json"], 2),
            (["seed", "--", "--json", "--version"], 2),
        ]
        for args, status in cases:
            with self.subTest(args=args):
                code, out, err = run(*args)
                self.assertEqual((code, out), (status, ""))
                self.assertEqual(len(err.splitlines()), 1, err)
        self.assertRegex(ok("--version", "--", "--json"), r"^quorvane \d")

    def test_json_after_or_before_the_command(self):
        self.assertEqual(json.loads(ok("--json", "otp", "decode", stdin=envelope("x y"))),
                         {"text": "x y"})
        self.assertEqual(json.loads(ok("otp", "decode", "--json", stdin=envelope("x y"))),
                         {"text": "x y"})


class Process(unittest.TestCase):
    def test_no_core_dump_and_no_reading_of_its_memory_while_it_waits(self):
        def drop():
            os.setgid(65534)
            os.setuid(65534)
        args = [QUORVANE, "client-hash", "--email", "a@b.c", "--salt", "s"]
        pipes = dict(stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        # A process that is not dumpable has its /proc files owned by root, which tells only when
        # it runs as another user: as root, the command runs as nobody where nobody may run it.
        owner_tells = os.geteuid() != 0
        try:
            proc = subprocess.Popen(args, preexec_fn=None if owner_tells else drop, **pipes)
            owner_tells = True
        except (PermissionError, subprocess.SubprocessError):
            proc = subprocess.Popen(args, **pipes)
        try:
            deadline = time.monotonic() + 10
            while time.monotonic() < deadline:
                with open(f"/proc/{proc.pid}/wchan") as f:
                    if "pipe" in f.read():
                        break
                time.sleep(0.01)
            time.sleep(0.1)
            with open(f"/proc/{proc.pid}/limits") as f:
                core = [line.split()[4:6] for line in f if line.startswith("Max core file size")]
            self.assertEqual(core, [["0", "0"]])
            if owner_tells:
                self.assertEqual(os.stat(f"/proc/{proc.pid}/status").st_uid, 0)
        finally:
            proc.communicate(b"pw\n", timeout=10)
        self.assertEqual(proc.returncode, 0)

    def test_linked_with_every_symbol_bound_at_start(self):
        # The program, not the launcher that a cross build starts it through.
        program = os.environ.get("QUORVANE_PROGRAM", QUORVANE)
        dynamic = subprocess.run(["readelf", "-d", program], capture_output=True, text=True,
                                 check=True).stdout
        self.assertRegex(dynamic, r"FLAGS.*BIND_NOW|FLAGS_1.*NOW")


class Documents(unittest.TestCase):
    """The man page and the bash, zsh and fish completions know every command and option the
    help does, and each completion offers exactly those."""

    COMPLETIONS = {"bash": "quorvane.bash", "zsh": "_quorvane", "fish": "quorvane.fish"}

    def commands(self):
        found = {}

        def walk(path):
            help = ok(*path, "--help")
            found[tuple(path)] = set(re.findall(r"(?m)^\s+(?:-\w,)?(--[a-z-]+)", help)) - {"--help"}
            block = help.split("Subcommands:")[1] if "Subcommands:" in help else ""
            for name in re.findall(r"(?m)^  ([a-z][a-z-]*)\s", block):
                walk(path + [name])

        walk([])
        return found

    def completion_file(self, shell):
        return os.path.join(SOURCE_DIR, "tools", "quorvane", self.COMPLETIONS[shell])

    def offered(self, shell, words, cwd=None):
        """What the completion of `shell` offers for the last of `words` (after "quorvane")."""
        program = shutil.which(shell)
        self.assertIsNotNone(program, f"{shell} is needed (.ci/packages installs it)")
        words = ["quorvane", *words]
        file = self.completion_file(shell)
        if shell == "bash":
            script = ('source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); '
                      '_quorvane; printf "%s\\n" "${COMPREPLY[@]}"')
            args = [program, "--norc", "-c", script, "bash", file, *words]
        elif shell == "zsh":
            # The completion system's builtins, as stand-ins that print what they are given
            # (so nothing is filtered by what the last word starts with).
            script = ('compadd() { while (( $# )) && [[ $1 != -- ]]; do shift; done; shift; '
                      'print -rl -- "$@"; }; _files() { print -r -- "(files)"; }; '
                      'file=$1; shift; words=("$@"); CURRENT=$#; source "$file"')
            args = [program, "-f", "-c", script, "zsh", file, *words]
        else:
            # fish offers options once a "-" is typed, and commands without it; after an
            # option that takes a file, only files.
            script = ('source $argv[1]; complete -C $argv[2]; '
                      'test -z "$argv[3]"; and complete -C "$argv[2]-"')
            options_too = words[-1] == "" and words[-2] not in (
                "--key-file", "--out", "--password-file", "--password-fd", "--user-id")
            args = [program, "--no-config", "-c", script, file, " ".join(words),
                    "" if options_too else "no"]
        done = subprocess.run(args, capture_output=True, text=True, timeout=10, cwd=cwd,
                              env=dict(os.environ, HOME=tempfile.gettempdir()))
        self.assertEqual(done.stderr, "", words)
        return {line.split("\t")[0] for line in done.stdout.splitlines() if line}

    def test_man_page_and_completions_cover_every_command_and_option(self):
        man = open(os.path.join(SOURCE_DIR, "tools", "quorvane", "quorvane.1")).read()
        man_text = man.replace("\\-", "-").replace("\\fB", "").replace("\\fR", "")
        commands = self.commands()
        for path, options in commands.items():
            for word in list(path) + sorted(options):
                with self.subTest(command=path, word=word):
                    self.assertIn(word, man_text)
        self.assertRegex(man, r"(?m)^\.TH QUORVANE 1 ")
        # Each shell offers a command's own commands and options, and at most the program's
        # options (which every command takes) and --help besides.
        anywhere = commands[()] | {"--help", "-h", "-n"}
        for shell in self.COMPLETIONS:
            for path, options in commands.items():
                subcommands = {p[-1] for p in commands
                               if len(p) == len(path) + 1 and p[:len(path)] == path}
                with self.subTest(shell=shell, command=path):
                    got = self.offered(shell, [*path, ""])
                    self.assertLessEqual(options | subcommands, got)
                    self.assertLessEqual(got, options | subcommands | anywhere)
        for shell in ("bash", "fish"):  # the zsh stand-in does not filter
            with self.subTest(shell=shell, words="seed v"):
                self.assertEqual(self.offered(shell, ["seed", "v"]), {"verify"})

    def test_a_file_is_offered_after_a_file_option_and_an_option_only_once(self):
        folder = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, folder)
        open(os.path.join(folder, "key.txt"), "w").close()
        given = ["seed", "encode", "--email", "a@b.c", "--no-confirm", "-n", "--key-file=k", ""]
        for shell in self.COMPLETIONS:
            for words in (["seed", "encode", "--key-file", ""], ["inspect", "--key-file", ""],
                          ["key", "--out", ""], ["client-hash", "--password-file", ""],
                          ["seed", "encode", "--password-file", ""]):
                with self.subTest(shell=shell, words=words):
                    self.assertEqual(self.offered(shell, words, cwd=folder),
                                     {"(files)" if shell == "zsh" else "key.txt"})
            for words in (["client-hash", "--password-fd", ""], ["token", "make", "--user-id", ""]):
                with self.subTest(shell=shell, words=words):
                    self.assertEqual(self.offered(shell, words, cwd=folder), set())
            with self.subTest(shell=shell):
                if shell == "fish":
                    continue
                got = self.offered(shell, given)
                self.assertIn("--allow-empty-password", got)
                self.assertFalse({"--email", "--no-confirm", "--no-newline", "-n",
                                  "--key-file"} & got, got)


    def test_fish_describes_every_command(self):
        program = shutil.which("fish")
        self.assertIsNotNone(program, "fish is needed (.ci/packages installs it)")
        for path, names in [([], {"key", "salt", "client-hash", "otp", "seed", "token", "inspect",
                                  "demo"}),
                            (["otp"], {"encode", "decode"}), (["seed"], {"encode", "decode", "verify"}),
                            (["token"], {"make", "open"})]:
            with self.subTest(command=path):
                done = subprocess.run(
                    [program, "--no-config", "-c", "source $argv[1]; complete -C $argv[2]",
                     self.completion_file("fish"), " ".join(["quorvane", *path, ""])],
                    capture_output=True, text=True, timeout=10,
                    env=dict(os.environ, HOME=tempfile.gettempdir()))
                offered = dict(line.split("\t", 1) if "\t" in line else (line, "")
                               for line in done.stdout.splitlines())
                self.assertEqual(set(offered), names)
                self.assertTrue(all(offered.values()), offered)

    def test_the_built_man_page_reads_with_man_l_as_the_guide_says(self):
        built = os.environ.get("QUORVANE_MAN_PAGE")
        if built is None:
            self.skipTest("run through CTest, which names the built page")
        source = os.path.join(SOURCE_DIR, "tools", "quorvane", "quorvane.1")
        self.assertEqual(Path(built).read_text(), Path(source).read_text())
        guide = Path(SOURCE_DIR, "docs", "command.md").read_text()
        named = re.findall(r"man -l (\S+?)`?$", guide, re.M)
        self.assertIn("build/dev/tools/quorvane/quorvane.1", named)
        self.assertTrue(all(path.endswith("tools/quorvane/quorvane.1") for path in named), named)
        if shutil.which("man"):
            done = subprocess.run(["man", "-l", built], capture_output=True, text=True,
                                  timeout=20, env=dict(os.environ, MANPAGER="cat", MANWIDTH="80"))
            self.assertEqual(done.returncode, 0, done.stderr)
            self.assertIn("--password-file", done.stdout.replace("\u2010", "-"))

    def test_the_help_says_what_becomes_of_a_text_given_as_an_argument(self):
        # The openers take a seed, a token or an envelope as an argument with a warning (see
        # CommandLine); the help must not say that these never come from the command line.
        help = " ".join(ok("--help").split())
        self.assertRegex(help, r"never from the command line\. Seeds, tokens and envelopes")
        self.assertIn("given as an argument instead, they are taken with a warning", help)


class Demo(unittest.TestCase):
    def test_runs_every_step_and_hides_secrets(self):
        out = ok("demo")
        self.assertIn("all checks hold: yes", out)
        self.assertNotIn("correct horse battery staple", out)
        got = as_json("demo")
        self.assertTrue(got["all_checks_hold"])
        kinds = list(got["inspect"].values())
        self.assertIn("key_text", kinds[1])
        del kinds[1]
        self.assertEqual(kinds, ["salt_or_client_hash", "otp_envelope", "plain_seed",
                                 "keyed_seed", "login_bearer_token"])
        self.assertNotIn("key", got["random"])
        self.assertEqual(got["random"]["key_length"], 44)
        # Each text says who can open it: the plain seed opens to the password for anyone.
        self.assertNotIn("never shown", out)
        opened_by = {step: got[step]["who_can_open"]
                     for step in ("random", "client_hash", "otp", "plain_seed", "keyed_seed",
                                  "token")}
        self.assertIn("anyone who holds it", opened_by["plain_seed"])
        self.assertIn("password", opened_by["plain_seed"])
        self.assertIn("key", opened_by["keyed_seed"])
        self.assertEqual(out.count("who can open it:"), len(opened_by))
        # Every kind name that step 7 uses is explained.
        for kind in {"key_text", *kinds}:
            with self.subTest(kind=kind):
                self.assertTrue(got["kind_names"][kind])
                self.assertRegex(out, rf"(?m)^  {kind}: +\S")


if __name__ == "__main__":
    QUORVANE = sys.argv.pop(1)
    SOURCE_DIR = sys.argv.pop(1)
    unittest.main()
