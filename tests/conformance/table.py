"""The table of cases (cases.json beside this file) for the runners written in Python that drive
a route of bytes (the C interface through ctypes, the command): its values as bytes, each row's
features and marks, and the checks of a random result's properties.

A route gives `Route`: a name (its key under "routes"), `call(op, args)` returning an Outcome,
and `opens`, `seed_field`, `verifies` and `open_token` over its own operations, for the
properties."""
import base64
import json
import os
import re
import sys
from typing import Any, Dict, List, Optional, Set

PATH = os.path.join(os.path.dirname(os.path.abspath(__file__)), "cases.json")
with open(PATH, encoding="utf-8") as table_file:
    TABLE: Dict[str, Any] = json.load(table_file)

BASE64 = re.compile(rb"^(?:[A-Za-z0-9+/]{4})*(?:[A-Za-z0-9+/]{2}==|[A-Za-z0-9+/]{3}=)?$")


def text(value: Any) -> str:
    """A text value as a str, lone surrogates included (a high one before a low one is the
    character they spell)."""
    if isinstance(value, str):
        return value
    if "concat" in value:
        return "".join(text(part) for part in value["concat"])
    if "repeat" in value:
        return text(value["repeat"]) * int(value["count"])
    if "utf16" in value:
        units = value["utf16"]
        return b"".join(u.to_bytes(2, "little") for u in units).decode("utf-16-le",
                                                                        "surrogatepass")
    raise ValueError(f"not a text value: {value!r}")


def data(value: Any) -> bytes:
    """A text or byte value as the bytes a route of bytes takes: UTF-8, a lone surrogate as the
    three bytes UTF-8 would give it."""
    if isinstance(value, dict) and "hex" in value:
        return bytes.fromhex(value["hex"])
    if isinstance(value, dict) and "bytes" in value:
        return data(value["bytes"])
    return text(value).encode("utf-8", "surrogatepass")


def features(row: Dict[str, Any]) -> Set[str]:
    """What a row needs of a route (README.md: features)."""
    found: Set[str] = set()
    if all(len(form) != len(row["args"]) for form in TABLE["operations"][row["op"]]["forms"]):
        found.add("arity")

    def scan(value: Any) -> None:
        if value is None:
            found.add("null")
        elif isinstance(value, (bool, int, float, list)):
            found.add("wrong type")
        elif isinstance(value, dict):
            for key, name in (("undefined", "undefined"), ("bytes", "bytes"), ("hex", "bytes"),
                              ("utf16", "lone surrogate")):
                if key in value:
                    found.add(name)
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


def unexpressed(route: str, row: Dict[str, Any]) -> Optional[str]:
    """The reason `route` gives for not expressing `row`, or None."""
    needs = features(row)
    for mark in TABLE["routes"][route]:
        if mark.get("id") == row["id"] or mark.get("feature") in needs:
            return str(mark["reason"])
    return None


class Outcome:
    """What a call gave: kind "text" (value bytes), "absent", "bool" (value) or "token" (value a
    pair of bytes), and what it wrote to standard output (None where the route does not say)."""

    def __init__(self, kind: str, value: Any = None, printed: Optional[bytes] = b"") -> None:
        self.kind, self.value, self.printed = kind, value, printed

    def __repr__(self) -> str:
        shown = repr(self.value)
        return f"Outcome({self.kind}, {shown[:80]}{'...' if len(shown) > 80 else ''})"


def check(route: Any, row: Dict[str, Any]) -> List[str]:
    """The row's failures on `route` (none when it gives what the row says)."""
    args = [data(value) for value in row["args"]]
    expect = row["expect"]
    got = route.call(row["op"], args)
    problems = []
    if got.printed is not None and got.printed != row.get("stdout", "").encode():
        problems.append(f"wrote {got.printed!r}")
    if "bool" in expect:
        if (got.kind, got.value) != ("bool", expect["bool"]):
            problems.append(f"gave {got}, not {expect['bool']}")
    elif "absent" in expect:
        if got.kind != "absent":
            problems.append(f"gave {got}, not absent")
    elif "text" in expect:
        if (got.kind, got.value) != ("text", data(expect["text"])):
            problems.append(f"gave {got}")
    elif "token" in expect:
        want = (data(expect["token"]["userId"]), data(expect["token"]["clientHash"]))
        if (got.kind, got.value) != ("token", want):
            problems.append(f"gave {got}")
    elif "properties" in expect:
        if got.kind != "text":
            problems.append(f"gave {got}")
        else:
            problems += properties(route, row, args, got.value)
    else:
        problems.append(f"no expectation this runner knows: {expect}")
    return problems


def properties(route: Any, row: Dict[str, Any], args: List[bytes], result: bytes) -> List[str]:
    props = row["expect"]["properties"]
    problems = []

    def want(ok: bool, what: str) -> None:
        if not ok:
            problems.append(what)

    if "length" in props:
        want(len(result) == props["length"], f"length {len(result)}, not {props['length']}")
    if props.get("alphabet") == "hex":
        want(re.fullmatch(rb"[0-9a-f]*", result) is not None, "not lowercase hex")
    elif "alphabet" in props:
        want(BASE64.match(result) is not None, "not strict Base64")
    if "decodedBytes" in props:
        want(len(base64.b64decode(result)) == props["decodedBytes"], "decodes to another length")
    if "opensTo" in props:
        want(route.opens(result) == data(props["opensTo"]), "does not open to its text")
    if "seedField" in props:
        want(route.seed_field(result) == data(props["seedField"]), "another second field")
    if "verifiesUnder" in props:
        want(route.verifies(result, data(props["verifiesUnder"])) is True, "does not verify")
    if "failsUnder" in props:
        want(route.verifies(result, data(props["failsUnder"])) is False, "verifies")
    if "tokenOpensTo" in props:
        token = props["tokenOpensTo"]
        expected = None if token is None else (data(token["userId"]), data(token["clientHash"]))
        want(route.open_token(result) == expected, "opens to another token")
    if props.get("varies"):
        again = route.call(row["op"], args)
        want(again.kind == "text" and again.value != result, "two calls gave one result")
    if props.get("padVaries"):
        raw = base64.b64decode(result)
        pad = raw[:len(raw) // 2]
        want(all(pad[at:at + 4096].strip(b"\0") for at in range(0, len(pad), 4096)),
             "a 4 KiB block of the pad is all zeros")
    return problems


def run(route: Any) -> int:
    """Walks every row on `route`; prints the failures and the skipped rows' reasons; returns the
    exit status."""
    failures: List[str] = []
    skipped: Dict[str, int] = {}
    ran = 0
    for row in TABLE["cases"]:
        reason = unexpressed(route.name, row)
        if reason is not None:
            skipped[reason] = skipped.get(reason, 0) + 1
            continue
        ran += 1
        failures += [f"{row['id']}: {problem}" for problem in check(route, row)]
    for reason, count in sorted(skipped.items()):
        print(f"{count} row(s) not expressible on the {route.name} route: {reason}")
    for failure in failures:
        print(f"FAIL {failure}")
    print(f"{ran} row(s) run, {len(failures)} failure(s)")
    sys.stdout.flush()
    return 1 if failures or ran == 0 else 0
