"""The Python package against answers computed here with hashlib, base64 and cryptography's AES,
independently of the library; round trips; texts that are not text; and the texts the Node.js
package made (the cross-language check, when QUORVANE_PEER_TEXTS names that file)."""
import base64
import contextlib
import ctypes
import hashlib
import gc
import importlib.metadata
import inspect
import io
import json
import mmap
import os
import pydoc
import re
import subprocess
import sys
import threading
from concurrent.futures import ThreadPoolExecutor
from typing import Any, Callable, Dict, List, Optional, Tuple, Union

import pytest

import quorvane

try:
    from cryptography.hazmat.primitives import padding
    from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes

    HAVE_AES = True
except ImportError:  # the AES answers need cryptography; everything else runs without it
    HAVE_AES = False

needs_aes = pytest.mark.skipif(not HAVE_AES, reason="python3-cryptography is not installed")

Text = Union[str, bytes]

# The characters trimmed from both ends of an e-mail: narrower than str.strip(), which also
# strips U+001C to U+001F.
EMAIL_SPACE = "\t\n\v\f\r \x85\xa0\u1680\u2000\u2001\u2002\u2003\u2004\u2005\u2006\u2007" \
    "\u2008\u2009\u200a\u2028\u2029\u202f\u205f\u3000"
BASE64 = re.compile(r"^(?:[A-Za-z0-9+/]{4})*(?:[A-Za-z0-9+/]{2}==|[A-Za-z0-9+/]{3}=)?$")


def b64decode(text: str) -> bytes:
    assert BASE64.match(text), text
    raw = base64.b64decode(text, validate=True)
    assert base64.b64encode(raw).decode() == text  # one accepted text per byte string
    return raw


def open_envelope(envelope: str) -> bytes:
    """The UTF-8 bytes inside a one-time-pad envelope: pad || (bytes XOR pad)."""
    raw = b64decode(envelope)
    half = len(raw) // 2
    return bytes(a ^ b for a, b in zip(raw[:half], raw[half:2 * half]))


def make_envelope(data: bytes) -> str:
    pad = os.urandom(len(data))
    return base64.b64encode(pad + bytes(a ^ b for a, b in zip(data, pad))).decode()


def client_hash(email: str, password: str, salt: str) -> str:
    digest = hashlib.sha256(f"{email.strip(EMAIL_SPACE).lower()}_{password}{salt}".encode()).digest()
    for _ in range(7):
        digest = hashlib.sha256(digest).digest()
    return digest.hex()


def seed_digest(email: str, password: str) -> str:
    return base64.b64encode(hashlib.sha256(f"{email}_{password}".encode()).digest()).decode()


def aes_open(envelope: str, key: str) -> bytes:
    raw = b64decode(envelope)
    decryptor = Cipher(algorithms.AES(b64decode(key)), modes.CBC(raw[:16])).decryptor()
    padded = decryptor.update(raw[16:]) + decryptor.finalize()
    unpadder = padding.PKCS7(128).unpadder()
    return unpadder.update(padded) + unpadder.finalize()


def aes_seal(data: bytes, key: str) -> str:
    iv = os.urandom(16)
    padder = padding.PKCS7(128).padder()
    encryptor = Cipher(algorithms.AES(b64decode(key)), modes.CBC(iv)).encryptor()
    sealed = encryptor.update(padder.update(data) + padder.finalize()) + encryptor.finalize()
    return base64.b64encode(iv + sealed).decode()


def fresh_key() -> str:
    key = quorvane.generate_random_aes_key_string()
    assert key is not None
    return key


ACCOUNTS: List[Tuple[str, str]] = [
    ("ada@example.com", "hunter2"),
    ("  Ada.Lovelace@Example.COM\u3000\u2028", "pässwörd"),
    ("\x1cBob@Example.com", "x"),  # U+001C is not trimmed
    ("\u0130STANBUL@example.com", "\U0001f511 key"),  # U+0130 lowercases to i and U+0307
    ("ÉMILE@exemple.fr\x85", "a:b"),
    ("", ""),
]


@pytest.mark.parametrize("email,password", ACCOUNTS)
def test_client_hash_matches_hashlib(email: str, password: str) -> None:
    salt = quorvane.generate_salt()
    assert salt is not None and re.fullmatch("[0-9a-f]{64}", salt)
    assert quorvane.compute_client_hash(email, password, salt) == client_hash(email, password, salt)
    assert quorvane.compute_client_hash(email.encode(), password.encode(), salt.encode()) == \
        client_hash(email, password, salt)


def test_random_texts_have_their_form_and_differ() -> None:
    keys = {fresh_key() for _ in range(8)}
    salts = {quorvane.generate_salt() for _ in range(8)}
    assert len(keys) == 8 and len(salts) == 8
    for key in keys:
        assert len(key) == 44 and len(b64decode(key)) == 32


def fresh(text: str) -> str:
    """A str equal to text, made by CPython at the narrowest kind that holds its characters."""
    return "".join(list(text))


def is_compact_as_made_here(result: Optional[str]) -> bool:
    """Whether result is a str laid out as CPython lays out the same characters itself: compact,
    of the narrowest kind, with no cached UTF-8 form."""
    return result is not None and sys.getsizeof(result) == sys.getsizeof(fresh(result))


# Short and long texts, ASCII and not: the result of 1 KiB or less is made on the binding's
# scratch, a longer one straight in its str; one that is not ASCII is decoded from there.
@pytest.mark.parametrize("text", ["", "hello", "hé\x00llo", "\U0001f511" * 40, "a" * 5000,
                                  "é" * 600 + "\U0001f511", "\u3000" * 400 + "!"])
def test_otp_envelope_both_ways(text: str) -> None:
    envelope = quorvane.otp_encode(text)
    assert envelope is not None
    assert open_envelope(envelope) == text.encode()
    assert envelope.isascii() and is_compact_as_made_here(envelope)
    if text:
        opened = quorvane.otp_decode(envelope)
        assert opened == text and is_compact_as_made_here(opened)
        assert opened.isascii() == text.isascii()
        assert quorvane.otp_decode(make_envelope(text.encode())) == text
    else:
        assert envelope == "" and quorvane.otp_decode(envelope) is None


# Every result that is ASCII by construction, short and long, is a compact ASCII str.
ASCII_RESULTS: List[Tuple[str, Callable[[], Optional[str]]]] = [
    ("key text", quorvane.generate_random_aes_key_string),
    ("salt", quorvane.generate_salt),
    ("client hash", lambda: quorvane.compute_client_hash("ä@b.c", "pw", "salt")),
    ("long envelope", lambda: quorvane.otp_encode("ü" * 2000)),
    ("plain seed", lambda: quorvane.encode_seed("a@b.c", "pw")),
    ("long keyed seed", lambda: quorvane.encode_seed("a@b.c", "p" * 3000, fresh_key())),
    ("decoded seed", lambda: quorvane.decode_seed(quorvane.encode_seed("a@b.c", "pw") or "")),
    ("token", lambda: quorvane.compute_login_bearer_token("42", "h" * 64)),
]


@pytest.mark.parametrize("name,call", ASCII_RESULTS, ids=[c[0] for c in ASCII_RESULTS])
def test_ascii_results_are_compact_ascii_strs(name: str, call: Callable[[], Optional[str]]) -> None:
    result = call()
    assert result is not None and result.isascii(), name
    assert is_compact_as_made_here(result), name
    assert sys.getsizeof(result) == sys.getsizeof("a" * len(result)), name


@pytest.mark.parametrize("envelope", [
    "aGVsbG8=\n", " aGVsbG8=", "aGVsbG8", "aGVsbG9=", "QQ==",  # whitespace, padding, bits, 1 byte
    base64.b64encode(b"\x00\x00\xff\xff").decode(),  # opens to invalid UTF-8
])
def test_otp_decode_refuses(envelope: str) -> None:
    assert quorvane.otp_decode(envelope) is None


@pytest.mark.parametrize("email,password", ACCOUNTS)
def test_plain_seed(email: str, password: str) -> None:
    seed = quorvane.encode_seed(email, password)
    assert seed is not None
    digest = seed_digest(email, password)
    assert open_envelope(seed) == f"{email}_{password}:{digest}".encode()
    expected = digest if ":" not in email + password else f"{email}_{password}".split(":")[1]
    assert quorvane.decode_seed(seed) == expected
    assert quorvane.decode_seed(make_envelope(f"{email}_{password}:{digest}".encode())) == expected


@needs_aes
@pytest.mark.parametrize("email,password", ACCOUNTS)
def test_keyed_seed(email: str, password: str) -> None:
    key, other = fresh_key(), fresh_key()
    seed = quorvane.encode_seed(email, password, key)
    assert seed is not None
    assert aes_open(open_envelope(seed).decode(), key) == f"{email}_{password}:{key}".encode()
    # The second ":"-separated field must be the key: a ":" in the account shifts it.
    opens = ":" not in email + password
    assert quorvane.decode_seed(seed, key) is opens
    assert quorvane.decode_seed(seed, hash_key=other) is False
    made_here = make_envelope(aes_seal(f"{email}_{password}:{key}".encode(), key).encode())
    assert quorvane.decode_seed(made_here, key) is opens


def test_keyed_seed_refuses_keys_that_are_not_32_bytes() -> None:
    for raw in (b"k" * 16, b"k" * 24, b"k" * 31, b"k" * 33, b""):
        key = base64.b64encode(raw).decode()
        assert quorvane.encode_seed("a@b.c", "pw", key) is None
        assert quorvane.decode_seed(quorvane.encode_seed("a@b.c", "pw", fresh_key()) or "", key) \
            is False


def test_decode_seed_forms_and_results() -> None:
    seed = quorvane.encode_seed("a@b.c", "pw")
    assert seed is not None
    assert quorvane.decode_seed(seed) == seed_digest("a@b.c", "pw")
    assert quorvane.decode_seed(otp_key=seed) == seed_digest("a@b.c", "pw")
    assert quorvane.decode_seed(make_envelope(b"no field separator")) is None
    assert quorvane.decode_seed(seed, fresh_key()) is False  # a plain seed under a key


@pytest.mark.parametrize("user_id", ["42", "", "ü:ser", "\x00"])
def test_login_bearer_token(user_id: str) -> None:
    hash_ = client_hash("a@b.c", "pw", "salt")
    token = quorvane.compute_login_bearer_token(user_id, hash_)
    assert token is not None
    opened = open_envelope(token).decode()
    head, _, inner = opened.rpartition(":")
    assert head == user_id and open_envelope(inner) == hash_.encode()
    assert quorvane.otp_decode(inner) == hash_
    assert len(token) == 4 * -(-2 * (len(user_id.encode()) + 173) // 3)


# Each operation with its valid arguments; every position is then replaced by a value that is
# not text. The result must be the operation's absence.
Call = Tuple[str, Callable[..., Any], List[Text], Any]
KEY = "q" * 43 + "="
CALLS: List[Call] = [
    ("compute_client_hash", quorvane.compute_client_hash, ["a@b.c", "pw", "salt"], None),
    ("otp_encode", quorvane.otp_encode, ["text"], None),
    ("otp_decode", quorvane.otp_decode, ["aGk="], None),
    ("encode_seed", quorvane.encode_seed, ["a@b.c", "pw"], None),
    ("encode_seed keyed", quorvane.encode_seed, ["a@b.c", "pw", KEY], None),
    ("decode_seed", quorvane.decode_seed, ["aGk6aGk="], None),
    ("decode_seed keyed", quorvane.decode_seed, ["aGk6aGk=", KEY], False),
    ("compute_login_bearer_token", quorvane.compute_login_bearer_token, ["42", "hash"], None),
]
NOT_TEXT: List[Text] = [
    "\ud800", "a\udfffb", "\udc00\ud800",  # lone surrogates in a str
    b"\xff", b"\xc0\x80", b"\xed\xa0\x80", b"\xf4\x90\x80\x80", b"a\xe2\x82",  # invalid UTF-8
]


@pytest.mark.parametrize("name,function,arguments,absent", CALLS, ids=[c[0] for c in CALLS])
def test_not_text_gives_absent(name: str, function: Callable[..., Any], arguments: List[Text],
                               absent: Any) -> None:
    for position in range(len(arguments)):
        for bad in NOT_TEXT:
            changed = list(arguments)
            changed[position] = bad
            result = function(*changed)
            assert result is absent, (name, position, bad, result)


def test_bytes_and_str_agree_and_other_types_raise() -> None:
    salt = "5f1c"
    assert quorvane.compute_client_hash(b"A@b.c", "pw", salt.encode()) == \
        quorvane.compute_client_hash("A@b.c", b"pw", salt)
    assert quorvane.otp_decode(quorvane.otp_encode(b"\xc3\xa9") or "") == "é"
    for bad in (1, None, bytearray(b"x"), ["x"]):
        with pytest.raises(TypeError):
            quorvane.otp_encode(bad)  # type: ignore[arg-type]
    with pytest.raises(TypeError):
        quorvane.decode_seed("x", 5)  # type: ignore[call-overload]


# A key that is given must be a text: a key that failed to load (None) must not turn the keyed
# verification into the plain opening, whose result is truthy, nor the keyed seed into a plain one.
FORGED = quorvane.otp_encode("anything:whatever") or ""
NONE_KEY: List[Tuple[str, Callable[[], Any]]] = [
    ("decode_seed", lambda: quorvane.decode_seed(FORGED, None)),  # type: ignore[call-overload]
    ("decode_seed keyword",
     lambda: quorvane.decode_seed(FORGED, hash_key=None)),  # type: ignore[call-overload]
    ("encode_seed", lambda: quorvane.encode_seed("a@b.c", "pw", None)),  # type: ignore[call-overload]
    ("encode_seed keyword",
     lambda: quorvane.encode_seed("a@b.c", "pw", hash_key=None)),  # type: ignore[call-overload]
]


@pytest.mark.parametrize("name,call", NONE_KEY, ids=[c[0] for c in NONE_KEY])
def test_a_key_given_as_none_raises(name: str, call: Callable[[], Any]) -> None:
    with pytest.raises(TypeError, match="hash_key"):
        call()
    assert quorvane.decode_seed(FORGED) == "whatever"  # the plain form is the call without a key
    assert quorvane.decode_seed(FORGED, fresh_key()) is False


# CPython keeps the UTF-8 form of a str that has been asked for it (PyUnicode_AsUTF8AndSize)
# inside the str, unwiped, for as long as the str lives; sys.getsizeof counts that copy.
SECRET_TEXTS = ["pässwörd", "\u3000p\u2028w", "\U0001f511 key", "é" * 600 + "\U0001f511"]


@pytest.mark.parametrize("text", SECRET_TEXTS, ids=["latin-1", "bmp", "astral", "long"])
def test_str_arguments_are_left_without_a_utf8_copy(text: str) -> None:
    email, salt, key = "É" + text + "@example.com", text + "salt", fresh_key()
    texts = [text, email, salt, key]
    sizes = [sys.getsizeof(t) for t in texts]
    assert quorvane.compute_client_hash(email, text, salt) == client_hash(email, text, salt)
    envelope = quorvane.otp_encode(text)
    assert envelope is not None and quorvane.otp_decode(envelope) == text
    seed = quorvane.encode_seed(email, text, key)
    assert seed is not None and quorvane.decode_seed(seed, key) is True
    assert quorvane.compute_login_bearer_token(text, salt) is not None
    assert [sys.getsizeof(t) for t in texts] == sizes


def memory_holding(needle: bytes, skip: int) -> List[int]:
    """The addresses in the process's writable memory, but `skip`, where `needle` lies. The scan
    reads /proc/self/mem into a mapping of its own, so that it makes no copies of what it reads,
    and looks past what it finds in that mapping, which holds what it read last."""
    chunk = 1 << 20
    window = mmap.mmap(-1, chunk + len(needle))
    base = ctypes.addressof((ctypes.c_char * len(window)).from_buffer(window))
    own = range(base, base + len(window))
    found: List[int] = []
    with open("/proc/self/maps", encoding="ascii") as maps_file:
        maps = [line.split() for line in maps_file]
    with open("/proc/self/mem", "rb", buffering=0) as mem:
        for fields in maps:
            if fields[1][:2] != "rw" or (len(fields) > 5 and fields[5] == "[vvar]"):
                continue
            low, high = (int(bound, 16) for bound in fields[0].split("-"))
            for start in range(low, high, chunk):
                size = min(chunk + len(needle) - 1, high - start)
                try:
                    mem.seek(start)
                    got = mem.readinto(memoryview(window)[:size]) or 0
                except OSError:
                    break
                at = window.find(needle, 0, got)
                while at >= 0:
                    if start + at != skip and start + at not in own and start + at not in found:
                        found.append(start + at)
                    at = window.find(needle, at + 1, got)
    return found


# The binding's own UTF-8 buffer of a short argument is freed into a cache of blocks of its size,
# where an unwiped copy stays to be found; the block of a longer one may be taken again at once.
# The same holds for the UTF-8 of a plain text the library opens: a short one lands on the
# binding's scratch, a long one in a str made for ASCII, dropped once the text is decoded.
@pytest.mark.skipif(not os.access("/proc/self/mem", os.R_OK), reason="no /proc/self/mem")
@pytest.mark.parametrize("accents", [90, 700, 20000])  # scratch, the str, a heap buffer
def test_no_utf8_copy_of_a_str_argument_is_left_in_memory(accents: int) -> None:
    # The str holds its characters two bytes each, never in UTF-8; the needle, the tag and the
    # euro sign in UTF-8, exists only in the needle itself (its bytes lie after the header of
    # a bytes object) and in whatever UTF-8 form of the password is left.
    tag = os.urandom(8).hex()
    password = "é" * accents + tag + "\u20ac"
    needle = tag.encode() + b"\xe2\x82\xac"
    header = sys.getsizeof(b"") - 1
    key = fresh_key()
    # Each opening is looked for at once, before a later call's blocks can cover what it left.
    envelope = quorvane.otp_encode(password)
    assert envelope is not None and quorvane.otp_decode(envelope) == password
    assert memory_holding(needle, id(needle) + header) == []
    seed = quorvane.otp_encode(f"a:{password}:b")
    assert seed is not None and quorvane.decode_seed(seed) == password
    assert memory_holding(needle, id(needle) + header) == []
    token = quorvane.compute_login_bearer_token(password, password)
    assert token is not None and quorvane.open_login_bearer_token(token) == (password, password)
    assert memory_holding(needle, id(needle) + header) == []
    assert quorvane.compute_client_hash("a@b.c", password, "salt") is not None
    assert quorvane.decode_seed(quorvane.encode_seed("a@b.c", password, key) or "", key) is True
    assert memory_holding(needle, id(needle) + header) == []
    del password
    gc.collect()
    assert memory_holding(needle, id(needle) + header) == []


def test_version_constants() -> None:
    assert isinstance(quorvane.VERSION_NUMBER, float) and quorvane.VERSION_NUMBER == 1.0
    assert quorvane.VERSION_STRING == "@(#)PROGRAM:Quorvane  PROJECT:QuorvaneFramework-1\n"


def test_package_version_is_the_distribution_version() -> None:
    assert re.fullmatch(r"[0-9]+\.[0-9]+\.[0-9]+", quorvane.__version__)
    assert quorvane.__version__ == importlib.metadata.version("quorvane")


SIGNATURES = [
    (quorvane.generate_random_aes_key_string, "()"),
    (quorvane.generate_salt, "()"),
    (quorvane.compute_client_hash, "(email, password, salt)"),
    (quorvane.otp_encode, "(text)"),
    (quorvane.otp_decode, "(envelope)"),
    (quorvane.encode_seed, "(email, password, hash_key=<no key>)"),
    (quorvane.decode_seed, "(otp_key, hash_key=<no key>)"),
    (quorvane.compute_login_bearer_token, "(user_id, client_hash)"),
    (quorvane.open_login_bearer_token, "(token)"),
]


@pytest.mark.parametrize("function,signature", SIGNATURES,
                         ids=[function.__name__ for function, _ in SIGNATURES])
def test_signatures_are_visible(function: Callable[..., Any], signature: str) -> None:
    found = inspect.signature(function)
    bare = found.replace(parameters=[p.replace(annotation=p.empty) for p in found.parameters.values()],
                         return_annotation=found.empty)
    assert str(bare) == signature
    shown = pydoc.plain(pydoc.render_doc(function))
    assert f"{function.__name__}(" in shown and "(...)" not in shown
    assert function.__doc__ and not function.__doc__.startswith(function.__name__)


def test_the_default_of_hash_key_is_the_plain_form() -> None:
    # The default that the signatures show stands for a call without the key.
    no_key = inspect.signature(quorvane.decode_seed).parameters["hash_key"].default
    assert no_key is inspect.signature(quorvane.encode_seed).parameters["hash_key"].default
    assert no_key is not None and not isinstance(no_key, (str, bytes))
    encode: Callable[..., Any] = quorvane.encode_seed
    decode: Callable[..., Any] = quorvane.decode_seed
    seed = encode("a@b.c", "pw", no_key)
    assert seed is not None and decode(seed, hash_key=no_key) == quorvane.decode_seed(seed)
    assert open_envelope(seed).startswith(b"a@b.c_pw:")


def test_threads_get_the_same_answers() -> None:
    salt = "00" * 32

    def work(i: int) -> bool:
        email, password = f"user{i}@example.com", f"pw{i}"
        envelope = quorvane.otp_encode(password)
        key = fresh_key()
        seed = quorvane.encode_seed(email, password, key)
        return (quorvane.compute_client_hash(email, password, salt)
                == client_hash(email, password, salt)
                and envelope is not None and quorvane.otp_decode(envelope) == password
                and seed is not None and quorvane.decode_seed(seed, key) is True)

    with ThreadPoolExecutor(max_workers=8) as pool:
        assert all(pool.map(work, range(400)))


# Each long call with its arguments: a call must let another Python thread run while the library
# works, so it must release the GIL.
LONG_ENVELOPE = make_envelope(b"x" * (4 << 20))
LONG_KEY = fresh_key()
LONG_SEED = quorvane.encode_seed("a" * (2 << 20), "pw", LONG_KEY) or ""
LONG_CALLS: List[Tuple[str, Callable[[], Any]]] = [
    ("otp_decode", lambda: quorvane.otp_decode(LONG_ENVELOPE)),
    ("decode_seed keyed", lambda: quorvane.decode_seed(LONG_SEED, LONG_KEY)),
]


@pytest.mark.parametrize("name,call", LONG_CALLS, ids=[c[0] for c in LONG_CALLS])
def test_another_thread_runs_during_a_call(name: str, call: Callable[[], Any]) -> None:
    # With a switch interval this long, the main thread never hands the GIL over on a timer: the
    # woken thread can take it only when the main thread releases it, which it does nowhere in
    # the loop but inside the call (Event.set and is_set do not block).
    go, ran = threading.Event(), threading.Event()

    def other() -> None:
        go.wait()
        ran.set()

    thread = threading.Thread(target=other)
    thread.start()
    interval = sys.getswitchinterval()
    sys.setswitchinterval(1e4)
    try:
        go.set()
        for _ in range(50):
            assert call(), name
            if ran.is_set():
                break
        assert ran.is_set(), name
    finally:
        sys.setswitchinterval(interval)
        thread.join()


# Threads that are still inside long calls when the interpreter finalizes: CPython ends each one
# as it asks for the GIL back, which must happen outside the library's call (ended inside it,
# the thread is unwound through the library's frames, and std::terminate aborts the process).
# The window is short, so the exit is tried many times.
EXIT_WHILE_CALLING = """
import threading, time, quorvane
envelope = quorvane.otp_encode("x" * (1 << 20))
def loop():
    while True:
        quorvane.otp_decode(envelope)
for _ in range(16):
    threading.Thread(target=loop, daemon=True).start()
time.sleep(0.02)
"""


def test_an_exit_while_daemon_threads_make_long_calls_is_a_clean_exit() -> None:
    for _ in range(30):
        done = subprocess.run([sys.executable, "-c", EXIT_WHILE_CALLING], capture_output=True,
                              text=True, check=False)
        assert done.returncode == 0 and done.stderr == "", (done.returncode, done.stderr)


def peer_texts() -> List[Dict[str, Any]]:
    path: Optional[str] = os.environ.get("QUORVANE_PEER_TEXTS")
    if not path:
        pytest.skip("QUORVANE_PEER_TEXTS names no file of texts from the Node.js package")
    with open(path, encoding="utf-8") as file:
        made: Dict[str, Any] = json.load(file)
    assert made["maker"] == "node" and made["accounts"]
    cases: List[Dict[str, Any]] = made["accounts"]
    return cases


def test_texts_made_by_node_open_here() -> None:
    for case in peer_texts():
        email, password, salt, key = case["email"], case["password"], case["salt"], case["key"]
        assert quorvane.compute_client_hash(email, password, salt) == case["client_hash"]
        assert quorvane.otp_decode(case["envelope"]) == password
        assert quorvane.decode_seed(case["plain_seed"]) == seed_digest(email, password)
        assert quorvane.decode_seed(case["keyed_seed"], key) is True
        assert quorvane.decode_seed(case["keyed_seed"], fresh_key()) is False
        head, _, inner = (quorvane.otp_decode(case["token"]) or "").rpartition(":")
        assert head == case["user_id"] and quorvane.otp_decode(inner) == case["client_hash"]


def test_the_diagnostic_line_reaches_standard_output(capfd: pytest.CaptureFixture[str]) -> None:
    # An AES envelope of 17 bytes is no whole number of blocks: the cipher refuses it.
    seed = make_envelope(base64.b64encode(bytes(17)).decode().encode())
    assert quorvane.decode_seed(seed, fresh_key()) is False
    out, err = capfd.readouterr()
    assert re.fullmatch(r"Decryption failed with status: -?[0-9]+\n", out) and err == ""


# A seed under one key whose AES layer, under the other, ends in a bad padding (an IV and a
# plaintext chosen here, sealed with cryptography's AES; the same seed is a row of the table).
SINK_KEY = base64.b64encode(bytes(range(32))).decode()
SINK_OTHER_KEY = base64.b64encode(bytes(range(32, 64))).decode()
SINK_PLAIN = f"ada@example.com_hunter2:{SINK_KEY}".encode()
SINK_LINE = "Decryption failed with status: -4304\n"


def sink_seed(plain: bytes = SINK_PLAIN) -> str:
    padder = padding.PKCS7(128).padder()
    iv = bytes(range(0xA0, 0xB0))
    encryptor = Cipher(algorithms.AES(b64decode(SINK_KEY)), modes.CBC(iv)).encryptor()
    sealed = encryptor.update(padder.update(plain) + padder.finalize()) + encryptor.finalize()
    return make_envelope(base64.b64encode(iv + sealed))


@needs_aes
@pytest.mark.parametrize("plain", [SINK_PLAIN, b"x" * 3000 + b":" + SINK_KEY.encode()],
                         ids=["short", "long"])  # the long one releases the GIL
def test_the_diagnostic_line_goes_through_sys_stdout_in_order(
        plain: bytes, capfd: pytest.CaptureFixture[str]) -> None:
    seed = sink_seed(plain)
    printed = io.StringIO()
    with contextlib.redirect_stdout(printed):
        print("before")
        assert quorvane.decode_seed(seed, SINK_KEY) is True
        assert quorvane.decode_seed(seed, SINK_OTHER_KEY) is False
        print("after")
    assert printed.getvalue() == f"before\n{SINK_LINE}after\n"
    assert capfd.readouterr() == ("", "")  # nothing on descriptor 1 itself


@needs_aes
def test_the_diagnostic_line_is_dropped_without_a_usable_stdout(
        monkeypatch: pytest.MonkeyPatch, capfd: pytest.CaptureFixture[str]) -> None:
    class Refusing(io.StringIO):
        def write(self, text: str) -> int:
            raise OSError("full")

    seed = sink_seed()
    for stdout in (None, Refusing()):
        monkeypatch.setattr(sys, "stdout", stdout)
        assert quorvane.decode_seed(seed, SINK_OTHER_KEY) is False
    monkeypatch.undo()
    assert capfd.readouterr() == ("", "")


OPENED_TOKENS = [("42", "801213e5853fd0214bf31564edc71f814c809a73968a7e357deb3b2dd0aca86a"),
                 ("tenant:ü:42", "é" * 1500), ("\x00", "\U0001f511")]


@pytest.mark.parametrize("user_id,hash_text", OPENED_TOKENS, ids=["ascii", "long", "astral"])
def test_open_login_bearer_token_gives_a_named_tuple(user_id: str, hash_text: str) -> None:
    token = quorvane.compute_login_bearer_token(user_id, hash_text)
    assert token is not None
    opened = quorvane.open_login_bearer_token(token)
    assert isinstance(opened, quorvane.LoginBearerToken) and isinstance(opened, tuple)
    assert (opened.user_id, opened.client_hash) == (user_id, hash_text) == opened
    assert quorvane.open_login_bearer_token(token.encode()) == opened
    assert quorvane.open_login_bearer_token(quorvane.otp_encode(user_id) or "") is None


# Results of lengths on both sides of the scratch (1 KiB) and of the GIL's threshold (arguments of
# more than 2,048 bytes): each path that makes the str gives the same texts.
@pytest.mark.parametrize("length", [1, 383, 384, 385, 1023, 1024, 1025, 2048, 2049, 5000])
def test_results_across_the_buffer_and_gil_sizes(length: int) -> None:
    for text in ("x" * length, "é" * (length // 2) + "x" * (length % 2)):
        envelope = quorvane.otp_encode(text)
        assert envelope is not None and open_envelope(envelope) == text.encode()
        assert quorvane.otp_decode(envelope) == text
        assert quorvane.decode_seed(quorvane.otp_encode(f"a:{text}") or "") == text
        assert quorvane.compute_client_hash(text, text, "s") == client_hash(text, text, "s")


def test_the_module_loads_in_a_subinterpreter() -> None:
    # Multi-phase initialisation: an isolated interpreter (from Python 3.12 one with its own GIL,
    # which refuses a module initialised in a single phase) imports it and calls it.
    code = "import quorvane\nassert quorvane.otp_decode(quorvane.otp_encode('x')) == 'x'\n"
    try:
        import _interpreters  # type: ignore[import]  # 3.13 and later
    except ImportError:
        legacy = pytest.importorskip("_xxsubinterpreters")
        interpreter = legacy.create(isolated=True)
        try:
            legacy.run_string(interpreter, code)  # raises what the code raised
        finally:
            legacy.destroy(interpreter)
        return
    interpreter = _interpreters.create()  # isolated by default
    try:
        assert _interpreters.run_string(interpreter, code) is None  # or what the code raised
    finally:
        _interpreters.destroy(interpreter)
