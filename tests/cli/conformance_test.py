"""The command's runner of the table of cases every route runs (tests/conformance/cases.json):
each row as the `quorvane` command that does its operation, with `--json`, the arguments on the
command line, in a key file or on standard input as the command takes them.

Exit status 0 gives the JSON field of the result, 1 an absent or false result; 2, a usage error,
is a failure unless the row is marked. The command never shows the library's diagnostic line (it
points descriptor 1 at /dev/null), so instead of the row's line this runner checks that standard
output holds the JSON object and nothing else.

Usage: conformance_test.py QUORVANE
"""
import json
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "conformance"))
import table  # noqa: E402  pylint: disable=wrong-import-position


class CommandRoute:
    name = "command"

    def __init__(self, program: str, work: str) -> None:
        self.program, self.work, self.keys = program, work, 0

    def key_file(self, key: bytes) -> str:
        self.keys += 1
        path = os.path.join(self.work, f"key{self.keys}.txt")
        with open(os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600), "wb") as file:
            file.write(key + b"\n")
        return path

    def run(self, argv: list, stdin: bytes, field: str) -> table.Outcome:
        # Standard input loses one final line feed: each text is given with one.
        done = subprocess.run([self.program, "--json", *argv], input=stdin + b"\n",
                              capture_output=True, check=False)
        try:
            answer = json.loads(done.stdout)  # the whole of it: one JSON object, nothing else
        except ValueError:
            return table.Outcome("output", done.stdout[:200], None)
        if done.returncode == 0 and field in answer:
            value = answer[field]
            if isinstance(value, bool):
                return table.Outcome("bool", value, None)
            if isinstance(value, list):
                return table.Outcome("token", tuple(v.encode() for v in value), None)
            return table.Outcome("text", value.encode("utf-8", "surrogateescape"), None)
        if done.returncode == 1:
            if field == "verifies":
                return table.Outcome("bool", answer.get("verifies"), None)
            return table.Outcome("absent", None, None)
        return table.Outcome(f"exit status {done.returncode}", answer.get("error"), None)

    def call(self, op: str, args: list) -> table.Outcome:
        def option(name: str, value: bytes) -> bytes:
            return b"--" + name.encode() + b"=" + value

        if op == "generateRandomAESKeyString":
            return self.run(["key"], b"", "key")
        if op == "generateSalt":
            return self.run(["salt"], b"", "salt")
        if op == "computeClientHash":
            return self.run(["client-hash", option("email", args[0]), option("salt", args[2])],
                            args[1], "client_hash")
        if op == "otpEncode":
            return self.run(["otp", "encode"], args[0], "envelope")
        if op == "otpDecode":
            return self.run(["otp", "decode"], args[0], "text")
        if op == "encodeSeed":
            keyed = [option("key-file", self.key_file(args[2]).encode())] if len(args) == 3 else []
            return self.run(["seed", "encode", option("email", args[0]), *keyed], args[1], "seed")
        if op == "decodeSeed" and len(args) == 1:
            return self.run(["seed", "decode"], args[0], "field")
        if op == "decodeSeed":
            return self.run(["seed", "verify", option("key-file", self.key_file(args[1]).encode())],
                            args[0], "verifies")
        if op == "computeLoginBearerToken":
            return self.run(["token", "make", option("user-id", args[0])], args[1], "token")
        if op == "openLoginBearerToken":
            done = self.run(["token", "open", "--reveal"], args[0], "user_id")
            if done.kind != "text":
                return done
            answer = json.loads(subprocess.run(
                [self.program, "--json", "token", "open", "--reveal"], input=args[0] + b"\n",
                capture_output=True, check=True).stdout)
            return table.Outcome("token", (answer["user_id"].encode(),
                                           answer["client_hash"].encode()), None)
        raise ValueError(op)

    def opens(self, envelope: bytes) -> object:
        return self.call("otpDecode", [envelope]).value

    def seed_field(self, seed: bytes) -> object:
        return self.call("decodeSeed", [seed]).value

    def verifies(self, seed: bytes, key: bytes) -> object:
        return self.call("decodeSeed", [seed, key]).value

    def open_token(self, token: bytes) -> object:
        return self.call("openLoginBearerToken", [token]).value


if __name__ == "__main__":
    with tempfile.TemporaryDirectory() as scratch:
        sys.exit(table.run(CommandRoute(sys.argv[1], scratch)))
