"""Builds the extension quorvane._quorvane.

By default the Quorvane library is compiled from its own sources into the extension, whose only
exported symbol is then PyInit__quorvane: no installed Quorvane is needed, only a C and C++
compiler and the development files of OpenSSL 3 (libcrypto) and ICU (icu-uc), found through
pkg-config when it is there. The sources are those of the repository around this directory, or
the copy an sdist carries in library/.

Building against an installed library instead is an option:
- QUORVANE_PREFIX=DIR names the prefix of a `cmake --install`; its quorvane.pc comes first.
- QUORVANE_INSTALLED=1 takes the quorvane.pc that pkg-config finds as usual (PKG_CONFIG_PATH, then
  the system's directories, where a Debian package of the library puts it).
A shared library's directory is recorded as the extension's run path unless the loader searches
it anyway; a static one is linked in, hidden like the built-in copy.

QUORVANE_BUILD_JOBS=N compiles N of the library's sources at once (every processor by default).

The extension is always compiled afresh: its flags and the library it links come from the
environment, not from the sources, so an earlier build in build/ must not be taken for it.
"""
import glob
import os
import re
import shlex
import shutil
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext
from setuptools.command.sdist import sdist

HERE = os.path.dirname(os.path.abspath(__file__))
MODULE_INIT = "PyInit__quorvane"


def library_root() -> str:
    """The directory holding the library's src/ and include/: an sdist's copy, or the repository."""
    for root in (os.path.join(HERE, "library"), os.path.normpath(os.path.join(HERE, "..", ".."))):
        if os.path.isfile(os.path.join(root, "src", "CMakeLists.txt")) and \
                os.path.isfile(os.path.join(root, "include", "quorvane", "quorvane.h")):
            return root
    raise SystemExit("the Quorvane library's sources are not here (library/ or ../../src); set "
                     "QUORVANE_PREFIX to build against an installed library")


def library_sources(root: str) -> list:
    """The library's sources, as src/CMakeLists.txt lists those of the shipped library."""
    with open(os.path.join(root, "src", "CMakeLists.txt"), encoding="utf-8") as cmake:
        text = cmake.read()
    names = []
    # The Linux backend's platform files, then the files every backend shares.
    for variable in ("quorvane_linux_sources", "quorvane_internal_sources"):
        found = re.search(r"set\(" + variable + r"\s+([^)]*)\)", text)
        if not found:
            raise SystemExit(f"src/CMakeLists.txt lists no {variable}")
        names += [name for name in found.group(1).split() if not name.startswith("${")]
    return [os.path.join(root, "src", name) for name in names]


def pkg_config(package: str, *options: str, prefix: str = "") -> list:
    env = dict(os.environ)
    if prefix:
        found = glob.glob(os.path.join(prefix, "lib*", "**", "quorvane.pc"), recursive=True)
        if not found:
            raise SystemExit(f"QUORVANE_PREFIX={prefix} holds no quorvane.pc")
        dirs = [os.path.dirname(path) for path in found]
        env["PKG_CONFIG_PATH"] = os.pathsep.join(dirs + [env.get("PKG_CONFIG_PATH", "")])
    out = subprocess.run(["pkg-config", *options, package], env=env, check=True,
                         capture_output=True, text=True).stdout
    return shlex.split(out)


def strip(flags: list, prefix: str) -> list:
    return [flag[len(prefix):] for flag in flags if flag.startswith(prefix)]


# The directories the loader searches without being told; no run path is needed for those.
SYSTEM_LIBRARY_DIRS = {"/lib", "/usr/lib", "/lib64", "/usr/lib64", "/usr/local/lib",
                       "/lib/x86_64-linux-gnu", "/usr/lib/x86_64-linux-gnu",
                       "/lib/aarch64-linux-gnu", "/usr/lib/aarch64-linux-gnu"}


def installed_library(prefix: str) -> dict:
    """The Extension arguments for the installed library that quorvane.pc describes."""
    try:
        cflags = pkg_config("quorvane", "--cflags-only-I", prefix=prefix)
        libs = pkg_config("quorvane", "--libs", prefix=prefix)
    except (OSError, subprocess.CalledProcessError) as error:
        raise SystemExit("quorvane.pc not found: install the library (cmake --install) and set "
                         f"QUORVANE_PREFIX or PKG_CONFIG_PATH ({error})")
    library_dirs = [os.path.realpath(d) for d in strip(libs, "-L")]
    return {"include_dirs": strip(cflags, "-I"), "library_dirs": library_dirs,
            "libraries": strip(libs, "-l"),
            "runtime_library_dirs": [d for d in library_dirs if d not in SYSTEM_LIBRARY_DIRS]}


def dependencies() -> dict:
    """The Extension arguments for what the library's own sources need: libcrypto, ICU and the
    C++ run-time (the extension is linked by the C compiler)."""
    try:
        cflags = pkg_config("libcrypto icu-uc", "--cflags-only-I")
        libs = pkg_config("libcrypto icu-uc", "--libs")
    except (OSError, subprocess.CalledProcessError):
        cflags, libs = [], ["-lcrypto", "-licuuc", "-licudata"]  # no pkg-config: the usual names
    return {"include_dirs": strip(cflags, "-I"), "library_dirs": strip(libs, "-L"),
            "libraries": strip(libs, "-l") + ["stdc++", "m"], "runtime_library_dirs": []}


PREFIX = os.environ.get("QUORVANE_PREFIX", "")
# QUORVANE_BUILD_JOBS compiles that many of the library's sources at once; every processor by
# default.
JOBS = max(1, int(os.environ.get("QUORVANE_BUILD_JOBS") or os.cpu_count() or 1))
INSTALLED = bool(PREFIX) or os.environ.get("QUORVANE_INSTALLED", "") not in ("", "0")

# The library's own flags (CMake's for the shipped library): hidden symbols, its warnings, and
# the newest of C++23 and C++17 that the compiler offers (cxx_standard).
CXX_FLAGS = ["-fvisibility=hidden", "-fvisibility-inlines-hidden", "-Wall",
             "-Wextra", "-Wpedantic", "-Wshadow", "-Wconversion", "-Wno-sign-conversion",
             "-Wformat=2", "-Wvla", "-Wimplicit-fallthrough", "-Wmissing-field-initializers",
             "-Wtype-limits", "-Wnon-virtual-dtor"]
# Options of the C compiler's flags (Python's own CFLAGS among them) that C++ refuses.
C_ONLY_FLAGS = re.compile(r"^-std=|^-Wstrict-prototypes$|^-Werror=implicit-function-declaration$|"
                          r"^-Wno-implicit-function-declaration$|^-Wdeclaration-after-statement$")


def cxx_standard(command: list) -> str:
    """The option for the library's sources, as CMake's build picks it: C++23 where `command`
    (the compiler and its flags) offers it, under its final name or its draft's, else C++17."""
    for option in ("-std=c++23", "-std=c++2b"):
        try:
            probe = subprocess.run(command + [option, "-x", "c++", "-fsyntax-only", "-"],
                                   input="", capture_output=True, text=True)
        except OSError:
            break
        if probe.returncode == 0:
            return option
    return "-std=c++17"


class BuildExt(build_ext):
    def finalize_options(self) -> None:
        super().finalize_options()
        self.force = True

    def build_extension(self, ext: Extension) -> None:
        if not INSTALLED:
            ext.extra_objects = self.compile_library(ext) + ext.extra_objects
        if sys.platform.startswith("linux"):
            # Only the module's entry point is exported; everything linked in stays inside.
            os.makedirs(self.build_temp, exist_ok=True)
            script = os.path.join(self.build_temp, "quorvane_module.map")
            with open(script, "w", encoding="utf-8") as out:
                out.write(f"{{ global: {MODULE_INIT}; local: *; }};\n")
            # Every symbol is bound at load, as in the shared library: one bound lazily, on its
            # first call in the middle of an operation, has the dynamic linker save the vector
            # registers, which hold the call's text, in stack that nothing wipes.
            ext.extra_link_args = ext.extra_link_args + [f"-Wl,--version-script={script}",
                                                         "-Wl,-z,now", "-Wl,-z,relro"]
        super().build_extension(ext)

    def compile_library(self, ext: Extension) -> list:
        """Compiles the library's sources with its own flags and returns the objects."""
        root = library_root()
        compiler = self.compiler
        include_dirs = [os.path.join(root, "src")] + ext.include_dirs  # ext's: include/ first
        output_dir = os.path.join(self.build_temp, "library")

        saved = compiler.compiler_so
        compiler.compiler_so = [flag for flag in saved if not C_ONLY_FLAGS.match(flag)]
        flags = [cxx_standard(compiler.compiler_so)] + CXX_FLAGS

        def compile_one(source: str) -> list:
            extra = flags + (["-Wno-psabi"] if source.endswith("base64.cpp") else [])
            return compiler.compile([source], output_dir=output_dir, include_dirs=include_dirs,
                                    extra_postargs=extra, debug=self.debug)

        try:
            with ThreadPoolExecutor(max_workers=JOBS) as pool:
                return [obj for objs in pool.map(compile_one, library_sources(root)) for obj in objs]
        finally:
            compiler.compiler_so = saved


class SdistWithLibrary(sdist):
    """An sdist that carries the library's sources in library/, so that it builds alone."""

    def make_release_tree(self, base_dir: str, files: list) -> None:
        super().make_release_tree(base_dir, files)
        root = library_root()
        target = os.path.join(base_dir, "library")
        shutil.copytree(os.path.join(root, "include", "quorvane"),
                        os.path.join(target, "include", "quorvane"))
        os.makedirs(os.path.join(target, "src"))
        shutil.copy2(os.path.join(root, "src", "CMakeLists.txt"), os.path.join(target, "src"))
        for source in library_sources(root):
            directory = os.path.dirname(os.path.relpath(source, os.path.join(root, "src")))
            os.makedirs(os.path.join(target, "src", directory), exist_ok=True)
            for header in glob.glob(os.path.join(os.path.dirname(source), "*.hpp")):
                shutil.copy2(header, os.path.join(target, "src", directory))
            shutil.copy2(source, os.path.join(target, "src", directory))


arguments = installed_library(PREFIX) if INSTALLED else dependencies()
if not INSTALLED:
    arguments["include_dirs"] = [os.path.join(library_root(), "include")] + arguments["include_dirs"]
extension = Extension("quorvane._quorvane", sources=["src/quorvane/_quorvane.c"],
                      extra_compile_args=["-std=c99", "-Wall", "-Wextra", "-Wpedantic"],
                      **arguments)
setup(cmdclass={"build_ext": BuildExt, "sdist": SdistWithLibrary}, ext_modules=[extension])
