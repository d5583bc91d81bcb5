"""Quorvane's credential texts: client hashes, salts and key texts, one-time-pad envelopes,
plain and keyed seeds and login bearer tokens, made and opened by the Quorvane library itself.

Arguments are str (or bytes holding UTF-8). A result is None when it is absent: an argument that
is not text (invalid UTF-8, or a str holding a lone surrogate), a text that does not open, or a
failed random source. A call on long arguments releases the GIL while the library runs. The
keyed seed functions' diagnostic line goes through sys.stdout.
"""
from typing import NamedTuple, Optional, Union, overload

__version__ = "1.0.0"  # the distribution's version (pyproject.toml reads it from here)

from . import _quorvane
from ._quorvane import (
    VERSION_NUMBER,
    VERSION_STRING,
    compute_client_hash,
    compute_login_bearer_token,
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
    "LoginBearerToken",
    "open_login_bearer_token",
    "otp_decode",
    "otp_encode",
]

_Text = Union[str, bytes]


class LoginBearerToken(NamedTuple):
    """What a login bearer token holds."""

    user_id: str
    client_hash: str


def open_login_bearer_token(token: _Text) -> Optional[LoginBearerToken]:
    """The user id and the client hash a login bearer token holds; None when either of its
    envelopes does not open or the opened text holds no ":". Opening proves nothing: a token is
    not authenticated, and anyone holding one can open it."""
    opened = _quorvane.open_login_bearer_token(token)
    return None if opened is None else LoginBearerToken(*opened)


class _NoKey:
    """The default of hash_key: no key was passed, the plain form. It is not None, which raises
    TypeError as a key, so that a key that failed to load cannot select the plain form."""

    def __repr__(self) -> str:
        return "<no key>"


_NO_KEY = _NoKey()


# encode_seed and decode_seed are written here only for their signatures: an extension function's
# signature can give a parameter a constant default and nothing else, and these take the keyed
# form exactly when hash_key is passed.
@overload
def encode_seed(email: _Text, password: _Text) -> Optional[str]: ...
@overload
def encode_seed(email: _Text, password: _Text, hash_key: _Text) -> Optional[str]: ...
def encode_seed(email: _Text, password: _Text, hash_key: Union[_Text, _NoKey] = _NO_KEY
                ) -> Optional[str]:
    """The plain seed (str), or with hash_key the keyed seed (AES-256-CBC, unauthenticated) under
    that key text; None when an argument is not usable. A hash_key that is passed must be text:
    None raises TypeError."""
    if hash_key is _NO_KEY:
        return _quorvane.encode_seed(email, password)
    return _quorvane.encode_seed(email, password, hash_key)  # type: ignore[arg-type]


@overload
def decode_seed(otp_key: _Text) -> Optional[str]: ...
@overload
def decode_seed(otp_key: _Text, hash_key: _Text) -> bool: ...
def decode_seed(otp_key: _Text, hash_key: Union[_Text, _NoKey] = _NO_KEY
                ) -> Union[str, None, bool]:
    """Without hash_key, the second ":"-separated field of the seed (str; None when it does not
    open); with it, True or False: whether the keyed seed opens under hash_key and holds it. A
    hash_key that is passed must be text: None raises TypeError."""
    if hash_key is _NO_KEY:
        return _quorvane.decode_seed(otp_key)
    return _quorvane.decode_seed(otp_key, hash_key)  # type: ignore[arg-type]
