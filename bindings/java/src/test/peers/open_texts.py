"""Opens the texts the Java package made (CrossRouteTest, QUORVANE_JAVA_TEXTS) with the Python
package, and checks them against hashlib: python3 open_texts.py FILE."""
import base64
import hashlib
import json
import sys

import quorvane


def main(path: str) -> None:
    with open(path, encoding="utf-8") as file:
        made = json.load(file)
    assert made["maker"] == "java" and made["accounts"]
    for case in made["accounts"]:
        email, password, salt, key = case["email"], case["password"], case["salt"], case["key"]
        digest = base64.b64encode(hashlib.sha256(f"{email}_{password}".encode()).digest()).decode()
        assert quorvane.compute_client_hash(email, password, salt) == case["client_hash"]
        assert quorvane.otp_decode(case["envelope"]) == password
        assert quorvane.decode_seed(case["plain_seed"]) == digest
        assert quorvane.decode_seed(case["keyed_seed"], key) is True
        other = quorvane.generate_random_aes_key_string()
        assert other is not None and quorvane.decode_seed(case["keyed_seed"], other) is False
        head, _, inner = (quorvane.otp_decode(case["token"]) or "").rpartition(":")
        assert head == case["user_id"] and quorvane.otp_decode(inner) == case["client_hash"]
    print(f"python opened the Java package's texts of {len(made['accounts'])} accounts")


if __name__ == "__main__":
    main(sys.argv[1])
