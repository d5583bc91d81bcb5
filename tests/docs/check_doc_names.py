#!/usr/bin/env python3
"""Checks that every test and every source file the documentation names exists.

Reads the inline code spans of README.md, docs/*.md and every other README in the tree. A span
`Suite.Name` (or `Suite.*`) must be a GoogleTest case (or suite) defined under tests/; a span
that names a source or script file (`random.hpp`, `src/platform/memory/secret.hpp`,
`bash .ci/steps/80-bindings.sh`, `src/platform/web/*.cpp`) must be a file of the repository,
whole or as the end of a path, or a pattern some file matches. Names of other projects' files
are listed in FOREIGN. Prints each name that is missing, with where it is named, and exits 1
when there is one.

usage: check_doc_names.py [REPOSITORY]
"""
import fnmatch
import pathlib
import re
import subprocess
import sys

# Files the documentation names that belong to other projects, or that a build writes, not to
# this repository.
FOREIGN = {
    "icu.h": "the Windows SDK's ICU header",
    "include/node/node_api.h": "Node.js's own header, beside its binary",
    "dist/quorvane.mjs": "bindings/web's module, which the wasm preset builds",
    "dist/quorvane.global.js": "bindings/web's classic script, which its bundle script builds",
    "shared/face.d.ts": "the Node.js package's copy of bindings/web/face.d.ts, made as it builds",
}
SKIPPED_DIRS = {".git", "build", "node_modules", "out", "dist"}
SOURCE = re.compile(r"\.(cpp|hpp|h|c|py|js|mjs|cjs|sh|ts)$")
TEST = re.compile(r"^([A-Z][A-Za-z0-9]*)\.([A-Z][A-Za-z0-9]*|\*)$")
SPAN = re.compile(r"`([^`\n]+)`")
RUNNERS = {"bash", "python3", "node", "sh"}


def files(root):
    """The repository's files: git's list where there is one, so that a build's output or a file
    left in a work tree does not count."""
    try:
        listed = subprocess.run(["git", "-C", str(root), "ls-files", "-z"], check=True,
                                capture_output=True).stdout.decode().split("\0")
        return [f for f in listed if f]
    except (OSError, subprocess.CalledProcessError):
        return [p.relative_to(root).as_posix() for p in root.rglob("*")
                if p.is_file() and not SKIPPED_DIRS.intersection(p.relative_to(root).parts)]


def documents(root, tracked):
    for name in tracked:
        parts = pathlib.PurePosixPath(name).parts
        if name.endswith(".md") and (parts[0] == "docs" or parts[-1] == "README.md"):
            yield root / name


def names(text):
    """Yields the file or test names of the spans: one-word spans, and a runner's script."""
    for span in SPAN.findall(text):
        words = span.split()
        if len(words) == 1:
            yield words[0].rstrip(".,:;")
        elif words[0] in RUNNERS and "/" in words[1]:
            yield words[1]


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".").resolve()
    tracked = sorted(files(root))
    test_sources = "\n".join(
        (root / f).read_text(errors="replace") for f in tracked
        if f.startswith("tests/") and f.endswith((".cpp", ".cc")))
    cases = set(re.findall(
        r"\b(?:TEST|TEST_F|TEST_P|TYPED_TEST|TYPED_TEST_P)\(\s*(\w+)\s*,\s*(\w+)\s*\)", test_sources))
    suites = {suite for suite, _ in cases}

    missing = []
    checked = 0
    for document in documents(root, tracked):
        where = document.relative_to(root).as_posix()
        for name in names(document.read_text()):
            test = TEST.match(name)
            if test and not SOURCE.search(name):
                checked += 1
                suite, case = test.groups()
                if not (suite in suites if case == "*" else (suite, case) in cases):
                    missing.append(f"{where}: test {name}")
            elif SOURCE.search(name) and name not in FOREIGN:
                checked += 1
                near = (document.parent / name).resolve()
                beside = near.relative_to(root).as_posix() if near.is_relative_to(root) else name
                found = any(f == beside or fnmatch.fnmatchcase(f, name) or
                            fnmatch.fnmatchcase(f, "*/" + name) for f in tracked)
                if not found:
                    missing.append(f"{where}: file {name}")
    for line in missing:
        print(f"named but missing: {line}")
    print(f"{checked} names of tests and files checked, {len(missing)} missing")
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main())
