"""Writes texts made by the Python package, as JSON, for the Node.js package's tests to open:
python3 make_texts.py FILE."""
import json
import sys
from typing import Dict, List

import quorvane

ACCOUNTS = [
    ("ada@example.com", "hunter2", "42"),
    ("  Ada.Lovelace@Example.COM\u3000", "pässwörd \U0001f511", "user-\u00e9"),
    ("\u0130STANBUL@example.com", "nul\x00inside", ""),
]


def main(path: str) -> None:
    accounts: List[Dict[str, str]] = []
    for email, password, user_id in ACCOUNTS:
        salt = quorvane.generate_salt()
        key = quorvane.generate_random_aes_key_string()
        assert salt is not None and key is not None
        client_hash = quorvane.compute_client_hash(email, password, salt)
        assert client_hash is not None
        made = {
            "email": email, "password": password, "user_id": user_id, "salt": salt, "key": key,
            "client_hash": client_hash,
            "envelope": quorvane.otp_encode(password),
            "plain_seed": quorvane.encode_seed(email, password),
            "keyed_seed": quorvane.encode_seed(email, password, key),
            "token": quorvane.compute_login_bearer_token(user_id, client_hash),
        }
        assert all(value is not None for value in made.values())
        accounts.append(made)  # type: ignore[arg-type]
    with open(path, "w", encoding="utf-8") as file:
        json.dump({"maker": "python", "accounts": accounts}, file, ensure_ascii=False, indent=1)


if __name__ == "__main__":
    main(sys.argv[1])
