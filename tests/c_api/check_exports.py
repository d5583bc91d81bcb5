"""Fails unless a shared Quorvane library exports exactly the public C++ and C surface.

Usage: check_exports.py NM OBJDUMP LIBRARY

Lists the defined dynamic symbols (nm -D --defined-only), drops the symbol-version node, and
compares what is left by name (a member of the class by its unmangled name, once per overload)
with the expected surface: any extra symbol (leaked template code, internal functions, a
statically linked dependency) or any missing one fails.
It also checks the file name and soname for version 1.0.0, soname 1, and that the library
binds every symbol when it is loaded and has its relocations made read-only after (BIND_NOW
or NOW in the dynamic section, and a GNU_RELRO segment): bound lazily, the dynamic linker
would bind a symbol in the middle of a call and leave the registers it saves, the call's
secrets among them, in dead stack.
"""
import collections
import os
import re
import subprocess
import sys

EXPECTED = collections.Counter(
    [
        "Quorvane::generateRandomAESKeyString",
        "Quorvane::generateSalt",
        "Quorvane::computeClientHash",
        "Quorvane::otpEncode",
        "Quorvane::otpDecode",
        "Quorvane::encodeSeed",  # email, password
        "Quorvane::encodeSeed",  # email, password, hashKey
        "Quorvane::decodeSeed",  # otpKey
        "Quorvane::decodeSeed",  # otpKey, hashKey
        "Quorvane::computeLoginBearerToken",
        "Quorvane::openLoginBearerToken",
        "QuorvaneVersionNumber",
        "QuorvaneVersionString",
        "quorvane_free",
        "quorvane_generate_random_aes_key_string",
        "quorvane_generate_salt",
        "quorvane_compute_client_hash",
        "quorvane_otp_encode",
        "quorvane_otp_decode",
        "quorvane_encode_seed",
        "quorvane_encode_seed_with_key",
        "quorvane_decode_seed",
        "quorvane_decode_seed_with_key",
        "quorvane_compute_login_bearer_token",
        "quorvane_open_login_bearer_token",
        "quorvane_generate_random_aes_key_string_to",
        "quorvane_generate_salt_to",
        "quorvane_compute_client_hash_to",
        "quorvane_otp_encode_to",
        "quorvane_otp_decode_to",
        "quorvane_encode_seed_to",
        "quorvane_encode_seed_with_key_to",
        "quorvane_decode_seed_to",
        "quorvane_compute_login_bearer_token_to",
        "quorvane_encode_seed_with_key_sink",
        "quorvane_decode_seed_with_key_sink",
    ]
)
VERSION_NODE = "QUORVANE_1"


def member_name(symbol):
    """Quorvane::name for a mangled member of the class (overloads share it), else the symbol."""
    member = re.match(r"_ZN8Quorvane(\d+)", symbol)
    if not member:
        return symbol
    start = member.end()
    return "Quorvane::" + symbol[start:start + int(member.group(1))]


def exported(nm, library):
    lines = subprocess.run([nm, "-D", "--defined-only", library], check=True,
                           capture_output=True, text=True).stdout.splitlines()
    names = collections.Counter()
    full = {}
    for line in lines:
        _value, kind, symbol = line.split(" ", 2)
        symbol = re.sub(r"@+" + VERSION_NODE + "$", "", symbol)
        if kind == "A" and symbol == VERSION_NODE:
            continue
        name = member_name(symbol)
        names[name] += 1
        full.setdefault(name, []).append(f"{kind} {symbol}")
    return names, full


def main():
    nm, objdump, library = sys.argv[1:4]
    problems = []
    names, full = exported(nm, library)
    for name in sorted((names - EXPECTED).keys()):
        problems += [f"unexpected export: {s}" for s in full[name]]
    for name in sorted((EXPECTED - names).keys()):
        problems.append(f"missing export: {name}")

    real_name = os.path.basename(os.path.realpath(library))
    if real_name != "libquorvane.so.1.0.0":
        problems.append(f"file name {real_name}, not libquorvane.so.1.0.0")
    headers = subprocess.run([objdump, "-p", library], check=True, capture_output=True,
                             text=True).stdout
    soname = re.search(r"^\s*SONAME\s+(\S+)", headers, re.M)
    if not soname or soname.group(1) != "libquorvane.so.1":
        problems.append(f"soname {soname.group(1) if soname else None}, not libquorvane.so.1")

    # objdump prints the two flag words in hex: DF_BIND_NOW is 0x8 of FLAGS, DF_1_NOW 0x1 of
    # FLAGS_1.
    flags = dict(re.findall(r"^\s*(FLAGS(?:_1)?)\s+0x([0-9a-fA-F]+)\s*$", headers, re.M))
    bind_now = int(flags.get("FLAGS", "0"), 16) & 0x8 or int(flags.get("FLAGS_1", "0"), 16) & 0x1
    if not bind_now:
        problems.append(f"bound lazily: neither BIND_NOW nor NOW among the dynamic flags {flags}")
    if not re.search(r"^\s*RELRO\s", headers, re.M):
        problems.append("no GNU_RELRO segment")

    for problem in problems:
        print(problem)
    print(f"{sum(names.values())} exported symbols checked, {len(problems)} problem(s)")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
