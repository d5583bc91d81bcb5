"""The library's deterministic texts, computed here with hashlib and base64 alone.

The tests of the command (tests/cli) and of the C interface (tests/c_api) check the library's
answers against these, so that a fault shared by the library and its callers cannot hide. Texts
may be given as str (taken as UTF-8) or as bytes.
"""
import base64
import hashlib
import os


def utf8(value):
    return value.encode() if isinstance(value, str) else value


def client_hash(email, password, salt):
    """The client hash as 64 lowercase hex digits (str).

    The e-mail is a str, trimmed and lowercased by Python, which agrees with the library for
    the e-mails the tests use; the password and salt are used as given.
    """
    digest = hashlib.sha256(email.strip().lower().encode() + b"_" + utf8(password) + utf8(salt))
    digest = digest.digest()
    for _ in range(7):
        digest = hashlib.sha256(digest).digest()
    return digest.hex()


def seed_digest(email, password):
    """The digest text a plain seed carries: Base64 of SHA-256 of email "_" password (str)."""
    return base64.b64encode(hashlib.sha256(utf8(email) + b"_" + utf8(password)).digest()).decode()


def envelope(text, pad=None):
    """The one-time-pad envelope of `text` (str), under `pad` or a fresh random one."""
    data = utf8(text)
    pad = os.urandom(len(data)) if pad is None else pad
    return base64.b64encode(pad + bytes(a ^ b for a, b in zip(data, pad))).decode()


def open_envelope(text):
    """The bytes a one-time-pad envelope holds, as otpDecode opens it (for even lengths)."""
    data = base64.b64decode(text, validate=True)
    half = len(data) // 2
    return bytes(a ^ b for a, b in zip(data[:half], data[half:]))
