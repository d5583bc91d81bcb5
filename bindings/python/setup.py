"""Builds the extension against an installed Quorvane, found through pkg-config's quorvane.pc.

QUORVANE_PREFIX, when set, names the prefix of a `cmake --install`; its quorvane.pc comes first.
Otherwise pkg-config searches as usual (PKG_CONFIG_PATH, then the system's directories). The
library's directory is recorded as the extension's run path unless the loader searches it anyway.
The extension is always compiled afresh: its flags come from the environment, not the sources.
"""
import glob
import os
import shlex
import subprocess

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext


def pkg_config(*options: str) -> list:
    env = dict(os.environ)
    prefix = os.environ.get("QUORVANE_PREFIX")
    if prefix:
        found = glob.glob(os.path.join(prefix, "lib*", "**", "quorvane.pc"), recursive=True)
        if not found:
            raise SystemExit(f"QUORVANE_PREFIX={prefix} holds no quorvane.pc")
        dirs = [os.path.dirname(path) for path in found]
        env["PKG_CONFIG_PATH"] = os.pathsep.join(dirs + [env.get("PKG_CONFIG_PATH", "")])
    try:
        out = subprocess.run(["pkg-config", *options, "quorvane"], env=env, check=True,
                             capture_output=True, text=True).stdout
    except (OSError, subprocess.CalledProcessError) as error:
        raise SystemExit("quorvane.pc not found: install the library (cmake --install) and set "
                         f"QUORVANE_PREFIX or PKG_CONFIG_PATH ({error})")
    return shlex.split(out)


def strip(flags: list, prefix: str) -> list:
    return [flag[len(prefix):] for flag in flags if flag.startswith(prefix)]


# The directories the loader searches without being told; no run path is needed for those.
SYSTEM_LIBRARY_DIRS = {"/lib", "/usr/lib", "/lib64", "/usr/lib64", "/usr/local/lib",
                       "/lib/x86_64-linux-gnu", "/usr/lib/x86_64-linux-gnu",
                       "/lib/aarch64-linux-gnu", "/usr/lib/aarch64-linux-gnu"}

library_dirs = [os.path.realpath(d) for d in strip(pkg_config("--libs-only-L"), "-L")]
run_path = [d for d in library_dirs if d not in SYSTEM_LIBRARY_DIRS]

class BuildExtAlways(build_ext):
    def initialize_options(self) -> None:
        super().initialize_options()
        self.force = True


setup(
    cmdclass={"build_ext": BuildExtAlways},
    ext_modules=[
        Extension(
            "quorvane._quorvane",
            sources=["src/quorvane/_quorvane.c"],
            include_dirs=strip(pkg_config("--cflags-only-I"), "-I"),
            library_dirs=library_dirs,
            libraries=strip(pkg_config("--libs-only-l"), "-l"),
            runtime_library_dirs=run_path,
            extra_compile_args=["-std=c99", "-Wall", "-Wextra", "-Wpedantic"],
        )
    ]
)
