"""The Python route's runner of the table of cases every route runs (tests/conformance/cases.json
in the source tree, or the file QUORVANE_CONFORMANCE_TABLE names): each row's call, its result
and the line it writes through sys.stdout, against what the row expects."""
import base64
import contextlib
import io
import json
import os
import re
from typing import Any, Callable, Dict, List, Optional, Set

import pytest

import quorvane

TABLE_PATH = os.environ.get("QUORVANE_CONFORMANCE_TABLE") or os.path.join(
    os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "tests", "conformance",
    "cases.json")
ROUTE = "python"

if not os.environ.get("QUORVANE_CONFORMANCE_TABLE") and not os.path.isfile(TABLE_PATH):
    # The package's tests outside the source tree (an unpacked sdist) have no table to walk.
    pytest.skip("no tests/conformance/cases.json here; QUORVANE_CONFORMANCE_TABLE names it",
                allow_module_level=True)
with open(TABLE_PATH, encoding="utf-8") as table_file:
    TABLE: Dict[str, Any] = json.load(table_file)

BASE64 = re.compile(r"^(?:[A-Za-z0-9+/]{4})*(?:[A-Za-z0-9+/]{2}==|[A-Za-z0-9+/]{3}=)?$")

FUNCTIONS: Dict[str, Callable[..., Any]] = {
    "generateRandomAESKeyString": quorvane.generate_random_aes_key_string,
    "generateSalt": quorvane.generate_salt,
    "computeClientHash": quorvane.compute_client_hash,
    "otpEncode": quorvane.otp_encode,
    "otpDecode": quorvane.otp_decode,
    "encodeSeed": quorvane.encode_seed,
    "decodeSeed": quorvane.decode_seed,
    "computeLoginBearerToken": quorvane.compute_login_bearer_token,
    "openLoginBearerToken": quorvane.open_login_bearer_token,
}


def text_of(value: Any) -> str:
    """A text value as a str, lone surrogates included."""
    if isinstance(value, str):
        return value
    if "concat" in value:
        return "".join(text_of(part) for part in value["concat"])
    if "repeat" in value:
        return text_of(value["repeat"]) * int(value["count"])
    if "utf16" in value:
        units: List[int] = value["utf16"]
        out, i = [], 0
        while i < len(units):
            high, low = units[i], units[i + 1] if i + 1 < len(units) else 0
            if 0xD800 <= high < 0xDC00 and 0xDC00 <= low < 0xE000:
                out.append(chr(0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00)))
                i += 2
            else:
                out.append(chr(high))
                i += 1
        return "".join(out)
    raise ValueError(f"not a text value: {value!r}")


def argument(value: Any) -> Any:
    """An argument as this route passes it: str, bytes, None or a value of another type."""
    if isinstance(value, dict):
        if "bytes" in value:
            return text_of(value["bytes"]).encode()
        if "hex" in value:
            return bytes.fromhex(value["hex"])
        return text_of(value)
    return value


def features(row: Dict[str, Any]) -> Set[str]:
    """What a row needs of a route (tests/conformance/README.md)."""
    found: Set[str] = set()
    if all(len(form) != len(row["args"]) for form in TABLE["operations"][row["op"]]["forms"]):
        found.add("arity")

    def scan(value: Any) -> None:
        if value is None:
            found.add("null")
        elif isinstance(value, (bool, int, float, list)):
            found.add("wrong type")
        elif isinstance(value, dict):
            found.update(name for key, name in (("undefined", "undefined"), ("bytes", "bytes"),
                                                ("hex", "bytes"), ("utf16", "lone surrogate"))
                         if key in value)
            for part in value.get("concat", []):
                scan(part)
            for key in ("repeat", "bytes"):
                if key in value:
                    scan(value[key])
        elif "\0" in value:
            found.add("nul")

    for value in row["args"]:
        scan(value)
    return found


def unexpressed(row: Dict[str, Any]) -> Optional[str]:
    needs = features(row)
    for mark in TABLE["routes"][ROUTE]:
        if mark.get("id") == row["id"] or mark.get("feature") in needs:
            return str(mark["reason"])
    return None


def check_properties(row: Dict[str, Any], args: List[Any], result: str) -> None:
    props: Dict[str, Any] = row["expect"]["properties"]
    if "length" in props:
        assert len(result) == props["length"]
    if props.get("alphabet") == "hex":
        assert re.fullmatch("[0-9a-f]*", result), result
    elif "alphabet" in props:
        assert BASE64.match(result), result
    if "decodedBytes" in props:
        assert len(base64.b64decode(result, validate=True)) == props["decodedBytes"]
    if "opensTo" in props:
        assert quorvane.otp_decode(result) == text_of(props["opensTo"])
    if "seedField" in props:
        assert quorvane.decode_seed(result) == text_of(props["seedField"])
    if "verifiesUnder" in props:
        assert quorvane.decode_seed(result, text_of(props["verifiesUnder"])) is True
    if "failsUnder" in props:
        with contextlib.redirect_stdout(io.StringIO()):  # its line is not the row's
            assert quorvane.decode_seed(result, text_of(props["failsUnder"])) is False
    if "tokenOpensTo" in props:
        opened = quorvane.open_login_bearer_token(result)
        want = props["tokenOpensTo"]
        assert opened == (None if want is None else (text_of(want["userId"]),
                                                     text_of(want["clientHash"])))
    if props.get("varies"):
        assert FUNCTIONS[row["op"]](*args) != result, "two calls gave one result"
    if props.get("padVaries"):
        raw = base64.b64decode(result, validate=True)
        pad = raw[:len(raw) // 2]
        for at in range(0, len(pad), 4096):
            assert pad[at:at + 4096].strip(b"\0"), f"a zero pad at byte {at}"


def run_row(row: Dict[str, Any]) -> None:
    args = [argument(value) for value in row["args"]]
    expect = row["expect"]
    function = FUNCTIONS[row["op"]]
    if "error" in expect:
        with pytest.raises(TypeError):
            function(*args)
        return
    printed = io.StringIO()
    with contextlib.redirect_stdout(printed):
        result = function(*args)
    assert printed.getvalue() == row.get("stdout", "")
    if "bool" in expect:
        assert result is expect["bool"]
    elif "absent" in expect:
        assert result is None
    elif "text" in expect:
        assert result == text_of(expect["text"])
    elif "token" in expect:
        assert isinstance(result, quorvane.LoginBearerToken)
        assert result == (text_of(expect["token"]["userId"]),
                          text_of(expect["token"]["clientHash"]))
    else:
        assert isinstance(result, str), result
        check_properties(row, args, result)


@pytest.mark.parametrize("operation", sorted(TABLE["operations"]))
def test_every_row_gives_what_the_table_says(operation: str) -> None:
    ran, failures = 0, []
    for row in TABLE["cases"]:
        if row["op"] != operation or unexpressed(row) is not None:
            continue
        ran += 1
        try:
            run_row(row)
        except AssertionError as failure:  # every row's failure, not the first only
            failures.append(f"{row['id']}: {str(failure)[:300]}")
        except Exception as error:  # pylint: disable=broad-except
            failures.append(f"{row['id']}: {type(error).__name__}: {str(error)[:300]}")
    assert ran > 0
    assert failures == []
