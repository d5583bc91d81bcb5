"""The C interface's runner of the table of cases every route runs (tests/conformance/cases.json):
each row through the C functions of a shared library, called with ctypes as a C caller calls
them (pointer and length in, a buffer released with quorvane_free out), with what reaches file
descriptor 1 during the call.

Usage: conformance_test.py LIBRARY
"""
import ctypes
import os
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "conformance"))
import table  # noqa: E402  pylint: disable=wrong-import-position

c_char_pp = ctypes.POINTER(ctypes.c_char_p)
c_size_p = ctypes.POINTER(ctypes.c_size_t)


class CRoute:
    name = "c"

    def __init__(self, path: str) -> None:
        self.lib = ctypes.CDLL(path)
        self.lib.quorvane_free.argtypes = [ctypes.c_void_p]
        self.lib.quorvane_decode_seed_with_key.argtypes = [ctypes.c_char_p, ctypes.c_size_t] * 2
        self.lib.quorvane_open_login_bearer_token.argtypes = [
            ctypes.c_char_p, ctypes.c_size_t, ctypes.c_void_p, c_size_p, ctypes.c_void_p,
            c_size_p]

    def taken(self, pointer: ctypes.c_void_p, length: ctypes.c_size_t) -> bytes:
        """The bytes of a buffer the library handed over, which is then released."""
        value = ctypes.string_at(pointer.value, length.value) if pointer.value else b""
        self.lib.quorvane_free(pointer)
        return value

    def text_call(self, function: str, args: list) -> table.Outcome:
        out, length = ctypes.c_void_p(), ctypes.c_size_t(7)
        flat = []
        for arg in args:
            flat += [ctypes.c_char_p(arg), ctypes.c_size_t(len(arg))]
        status = getattr(self.lib, function)(*flat, ctypes.byref(out), ctypes.byref(length))
        if status != 0:
            assert out.value is None and length.value == 0, function
            return table.Outcome("absent")
        return table.Outcome("text", self.taken(out, length))

    def bare(self, op: str, args: list) -> table.Outcome:
        if op == "decodeSeed" and len(args) == 2:
            opens = self.lib.quorvane_decode_seed_with_key(args[0], len(args[0]), args[1],
                                                           len(args[1]))
            return table.Outcome("bool", {1: True, 0: False}.get(opens, opens))
        if op == "openLoginBearerToken":
            user, user_len = ctypes.c_void_p(), ctypes.c_size_t(7)
            hash_, hash_len = ctypes.c_void_p(), ctypes.c_size_t(7)
            status = self.lib.quorvane_open_login_bearer_token(
                args[0], len(args[0]), ctypes.byref(user), ctypes.byref(user_len),
                ctypes.byref(hash_), ctypes.byref(hash_len))
            if status != 0:
                assert (user.value, user_len.value, hash_.value, hash_len.value) == (None, 0,
                                                                                     None, 0)
                return table.Outcome("absent")
            return table.Outcome("token", (self.taken(user, user_len),
                                           self.taken(hash_, hash_len)))
        function = {
            "generateRandomAESKeyString": "quorvane_generate_random_aes_key_string",
            "generateSalt": "quorvane_generate_salt",
            "computeClientHash": "quorvane_compute_client_hash",
            "otpEncode": "quorvane_otp_encode",
            "otpDecode": "quorvane_otp_decode",
            "encodeSeed": "quorvane_encode_seed" if len(args) == 2
                          else "quorvane_encode_seed_with_key",
            "decodeSeed": "quorvane_decode_seed",
            "computeLoginBearerToken": "quorvane_compute_login_bearer_token",
        }[op]
        return self.text_call(function, args)

    def call(self, op: str, args: list) -> table.Outcome:
        # What reaches descriptor 1 during the call, through a file it points at meanwhile.
        sys.stdout.flush()
        saved = os.dup(1)
        with tempfile.TemporaryFile() as capture:
            os.dup2(capture.fileno(), 1)
            try:
                got = self.bare(op, args)
            finally:
                os.dup2(saved, 1)
                os.close(saved)
            capture.seek(0)
            got.printed = capture.read()
        return got

    def opens(self, envelope: bytes) -> object:
        return self.bare("otpDecode", [envelope]).value

    def seed_field(self, seed: bytes) -> object:
        return self.bare("decodeSeed", [seed]).value

    def verifies(self, seed: bytes, key: bytes) -> object:
        return self.call("decodeSeed", [seed, key]).value  # its line is not the row's

    def open_token(self, token: bytes) -> object:
        return self.bare("openLoginBearerToken", [token]).value


if __name__ == "__main__":
    sys.exit(table.run(CRoute(sys.argv[1])))
