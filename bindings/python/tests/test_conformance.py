"""The Python route's runner of the table of cases every route runs (tests/conformance/cases.json
in the source tree, or the file QUORVANE_CONFORMANCE_TABLE names): each row's call, its result
and the line it writes through sys.stdout, against what the row expects."""
import base64
import contextlib
import io
import os
import re
import sys
from typing import Any, Callable, Dict, List, Optional

import pytest

import quorvane

TABLE_PATH = os.environ.get("QUORVANE_CONFORMANCE_TABLE") or os.path.join(
    os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "tests", "conformance",
    "cases.json")
ROUTE = "python"

if not os.path.isfile(os.path.join(os.path.dirname(TABLE_PATH), "table.py")):
    # The package's tests outside the source tree (an unpacked sdist) have no table to walk.
    pytest.skip("no tests/conformance/ here; QUORVANE_CONFORMANCE_TABLE names its cases.json",
                allow_module_level=True)
# The table's own reader (its values, each row's features and this route's marks), beside it.
sys.path.insert(0, os.path.dirname(os.path.abspath(TABLE_PATH)))
import table  # noqa: E402  pylint: disable=wrong-import-position

TABLE: Dict[str, Any] = table.TABLE
text_of = table.text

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


def argument(value: Any) -> Any:
    """An argument as this route passes it: str, bytes, None or a value of another type."""
    if isinstance(value, dict):
        if "bytes" in value:
            return text_of(value["bytes"]).encode()
        if "hex" in value:
            return bytes.fromhex(value["hex"])
        return text_of(value)
    return value


def unexpressed(row: Dict[str, Any]) -> Optional[str]:
    """The reason this route gives for not expressing `row`, or None."""
    return table.unexpressed(ROUTE, row)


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
