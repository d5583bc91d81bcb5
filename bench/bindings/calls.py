"""The Python side of the bindings' overhead benchmark: the calls of calls.cpp, timed with
timeit; prints one JSON object of nanoseconds per call (the best of several repeats)."""
import json
import timeit

import quorvane

EMAIL = "Ada.Lovelace@Example.com"
PASSWORD = "correct horse battery staple"
SALT = "5" * 64
TEXT = "sixteen bytes!!!"
LONG_TEXT = "x" * (1 << 20)
KEY = quorvane.generate_random_aes_key_string()
ENVELOPE = quorvane.otp_encode(TEXT)
SEED = quorvane.encode_seed(EMAIL, PASSWORD, KEY)
LONG_ENVELOPE = quorvane.otp_encode(LONG_TEXT)

CALLS = {
    "otpDecode": lambda: quorvane.otp_decode(ENVELOPE),
    "otpEncode": lambda: quorvane.otp_encode(TEXT),
    "computeClientHash": lambda: quorvane.compute_client_hash(EMAIL, PASSWORD, SALT),
    "decodeSeedKeyed": lambda: quorvane.decode_seed(SEED, KEY),
    "otpEncode1MiB": lambda: quorvane.otp_encode(LONG_TEXT),
    "otpDecode1MiB": lambda: quorvane.otp_decode(LONG_ENVELOPE),
    "emptyLambda": lambda: None,  # the timing loop's own cost, subtracted from none of the above
}

result = {}
for name, call in CALLS.items():
    timer = timeit.Timer(call)
    number, _ = timer.autorange()
    result[name] = min(timer.repeat(repeat=5, number=number)) / number * 1e9
print(json.dumps(result))
