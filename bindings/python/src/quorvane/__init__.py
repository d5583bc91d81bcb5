"""Quorvane's credential texts: client hashes, salts and key texts, one-time-pad envelopes,
plain and keyed seeds and login bearer tokens, made and opened by the Quorvane library itself.

Arguments are str (or bytes holding UTF-8). A result is None when it is absent: an argument that
is not text (invalid UTF-8, or a str holding a lone surrogate), a text that does not open, or a
failed random source. Each call releases the GIL while the library runs.
"""
__version__ = "1.0.0"  # the distribution's version (pyproject.toml reads it from here)

from ._quorvane import (
    VERSION_NUMBER,
    VERSION_STRING,
    compute_client_hash,
    compute_login_bearer_token,
    decode_seed,
    encode_seed,
    generate_random_aes_key_string,
    generate_salt,
    otp_decode,
    otp_encode,
)

__all__ = [
    "__version__",
    "VERSION_NUMBER",
    "VERSION_STRING",
    "compute_client_hash",
    "compute_login_bearer_token",
    "decode_seed",
    "encode_seed",
    "generate_random_aes_key_string",
    "generate_salt",
    "otp_decode",
    "otp_encode",
]
