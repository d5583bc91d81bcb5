"""The C interface through ctypes, against the shared library named on the command line.

Every function is called; each result is checked against what the C++ operation gives (the
deterministic ones recomputed by the oracles in tests/support, the random ones opened again), and
every buffer the library hands out is released with quorvane_free. The same tests run again
through the `_to` form of each text function, whose result lands in a ctypes buffer that the
storage's allocate makes.
"""
import base64
import ctypes
import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "support"))
import oracles  # noqa: E402
from oracles import open_envelope  # noqa: E402

LIB = None
STR = ctypes.c_char_p
OUT = ctypes.POINTER(ctypes.c_void_p)
LEN = ctypes.POINTER(ctypes.c_size_t)
SIZE = ctypes.c_size_t

# name -> number of text arguments; every text function ends with (char** out, size_t* out_len).
TEXT_FUNCTIONS = {
    "quorvane_generate_random_aes_key_string": 0,
    "quorvane_generate_salt": 0,
    "quorvane_compute_client_hash": 3,
    "quorvane_otp_encode": 1,
    "quorvane_otp_decode": 1,
    "quorvane_encode_seed": 2,
    "quorvane_encode_seed_with_key": 3,
    "quorvane_decode_seed": 1,
    "quorvane_compute_login_bearer_token": 2,
}

ALLOCATE = ctypes.CFUNCTYPE(ctypes.c_void_p, ctypes.c_void_p, ctypes.c_size_t)


class STORAGE(ctypes.Structure):
    _fields_ = [("allocate", ALLOCATE), ("context", ctypes.c_void_p)]


called = set()  # the functions the tests have reached
via_storage = False  # whether call() goes through the `_to` forms


def load(path):
    lib = ctypes.CDLL(path)
    for name, arity in TEXT_FUNCTIONS.items():
        function = getattr(lib, name)
        function.argtypes = [STR, SIZE] * arity + [OUT, LEN]
        function.restype = ctypes.c_int
        function_to = getattr(lib, name + "_to")
        function_to.argtypes = [STR, SIZE] * arity + [ctypes.POINTER(STORAGE)]
        function_to.restype = ctypes.c_int
    lib.quorvane_decode_seed_with_key.argtypes = [STR, SIZE, STR, SIZE]
    lib.quorvane_decode_seed_with_key.restype = ctypes.c_int
    lib.quorvane_free.argtypes = [ctypes.c_void_p]
    lib.quorvane_free.restype = None
    return lib


def as_bytes(value):
    return value.encode() if isinstance(value, str) else value


def call_to(name, arguments):
    """Calls the `_to` form of a text function into room of its own; the result's bytes, or None
    when it is absent, with the room then wiped."""
    called.add(name + "_to")
    rooms = []

    def allocate(_context, length):
        rooms.append(ctypes.create_string_buffer(b"\xa5" * (length + 1), length + 1))
        return ctypes.addressof(rooms[-1])

    storage = STORAGE(ALLOCATE(allocate), None)
    status = getattr(LIB, name + "_to")(*arguments, ctypes.byref(storage))
    assert status in (0, 1) and len(rooms) <= 1, (name, status, rooms)
    if status != 0:
        assert all(room.raw[:-1] == bytes(len(room) - 1) for room in rooms), (name, rooms)
        return None
    assert len(rooms) == 1 and rooms[0].raw[-1:] == b"\xa5", name  # nothing past the result
    return rooms[0].raw[:-1]


def call(name, *texts):
    """Calls a text function; returns the result's bytes, or None when it is absent."""
    arguments = []
    for value in texts:
        raw = as_bytes(value)
        arguments += [raw, len(raw)]
    if via_storage:
        return call_to(name, arguments)
    called.add(name)
    out = ctypes.c_void_p(1)
    out_len = ctypes.c_size_t(99)
    status = getattr(LIB, name)(*arguments, ctypes.byref(out), ctypes.byref(out_len))
    if status != 0:
        assert out.value is None and out_len.value == 0, (name, out, out_len)
        return None
    assert out.value is not None, name
    try:
        data = ctypes.string_at(out.value, out_len.value + 1)
        assert data[-1:] == b"\0", (name, data)
        return data[:-1]
    finally:
        LIB.quorvane_free(out.value)


def verify(otp_key, hash_key):
    called.add("quorvane_decode_seed_with_key")
    a, b = as_bytes(otp_key), as_bytes(hash_key)
    return LIB.quorvane_decode_seed_with_key(a, len(a), b, len(b))


def client_hash(email, password, salt):
    return oracles.client_hash(email, password, salt).encode()


class CInterface(unittest.TestCase):
    def test_version_constants(self):
        self.assertEqual(ctypes.c_double.in_dll(LIB, "QuorvaneVersionNumber").value, 1.0)
        text = ctypes.string_at(ctypes.addressof(ctypes.c_char.in_dll(LIB, "QuorvaneVersionString")))
        self.assertEqual(text, b"@(#)PROGRAM:Quorvane  PROJECT:QuorvaneFramework-1\n")

    def test_random_material(self):
        keys = {call("quorvane_generate_random_aes_key_string") for _ in range(3)}
        self.assertEqual(len(keys), 3)
        for key in keys:
            self.assertEqual(len(base64.b64decode(key, validate=True)), 32)
            self.assertEqual(len(key), 44)
        salt = call("quorvane_generate_salt")
        self.assertEqual(len(salt), 64)
        self.assertEqual(bytes.fromhex(salt.decode()).hex().encode(), salt)

    def test_client_hash(self):
        cases = [
            ("user.name", b"hunter2", b"0" * 64),
            ("", b"", b""),
            ("  Ann@Example.COM\n", b"p\xc3\xa4ss\0word", b"salt"),
        ]
        for email, password, salt in cases:
            with self.subTest(email=email):
                self.assertEqual(call("quorvane_compute_client_hash", email, password, salt),
                                 client_hash(email, password, salt))
        self.assertIsNone(call("quorvane_compute_client_hash", b"\xed\xa0\x80", b"", b""))

    def test_one_time_pad(self):
        for text in [b"", b"x", b"hello", b"a\0b", "\u20ac \U0001f511".encode()]:
            with self.subTest(text=text):
                envelope = call("quorvane_otp_encode", text)
                self.assertEqual(len(envelope), 4 * ((2 * len(text) + 2) // 3))
                self.assertEqual(open_envelope(envelope), text)
                if text:
                    self.assertEqual(call("quorvane_otp_decode", envelope), text)
        for bad in [b"", b"AA==", b"AAB=", b"AAAA\n", b"\xff"]:
            with self.subTest(bad=bad):
                self.assertIsNone(call("quorvane_otp_decode", bad))
        self.assertIsNone(call("quorvane_otp_encode", b"\xf4\x90\x80\x80"))

    def test_seeds(self):
        email, password = "ann@example.com", "p\u00e4ss"
        plain = call("quorvane_encode_seed", email, password)
        digest = oracles.seed_digest(email, password).encode()
        self.assertEqual(open_envelope(plain), f"{email}_{password}:".encode() + digest)
        self.assertEqual(call("quorvane_decode_seed", plain), digest)
        self.assertIsNone(call("quorvane_decode_seed", "AAAA"))

        key = call("quorvane_generate_random_aes_key_string")
        other = call("quorvane_generate_random_aes_key_string")
        keyed = call("quorvane_encode_seed_with_key", email, password, key)
        aes_envelope = base64.b64decode(open_envelope(keyed), validate=True)
        plaintext_len = len(f"{email}_{password}:".encode()) + len(key)
        self.assertEqual(len(aes_envelope), 16 + 16 * (plaintext_len // 16 + 1))  # IV, PKCS#7
        self.assertEqual(verify(keyed, key), 1)
        self.assertEqual(verify(keyed, other), 0)
        self.assertEqual(verify(plain, key), 0)
        self.assertEqual(verify(b"", b""), 0)
        self.assertIsNone(call("quorvane_encode_seed_with_key", email, password, b"short"))

    def test_login_bearer_token(self):
        hash_text = client_hash("ann@example.com", b"pw", b"salt")
        token = call("quorvane_compute_login_bearer_token", "42", hash_text)
        inner = open_envelope(token)
        self.assertEqual(inner, call("quorvane_otp_decode", token))
        user_id, _, envelope = inner.rpartition(b":")
        self.assertEqual(user_id, b"42")
        self.assertEqual(open_envelope(envelope), hash_text)


class CInterfaceThroughStorage(CInterface):
    """Every test above, through the `_to` forms."""

    def setUp(self):
        global via_storage
        via_storage = True

    def tearDown(self):
        global via_storage
        via_storage = False


if __name__ == "__main__":
    LIB = load(sys.argv.pop(1))
    result = unittest.main(verbosity=1, exit=False).result
    missed = set(TEXT_FUNCTIONS) | {name + "_to" for name in TEXT_FUNCTIONS}
    missed -= called
    if missed:
        print("functions never called:", sorted(missed))
    sys.exit(0 if result.wasSuccessful() and not missed else 1)
