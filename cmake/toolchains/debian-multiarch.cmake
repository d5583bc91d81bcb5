# Shared part of the cross toolchain files: Debian's cross compilers (crossbuild-essential-*)
# with the target's libraries from its multiarch -dev packages (libssl-dev:arm64 and so on),
# which live beside the host's under /usr. The including file sets CMAKE_SYSTEM_PROCESSOR,
# QUORVANE_CROSS_PREFIX (the compilers' prefix) and QUORVANE_MULTIARCH (the library directory).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${QUORVANE_CROSS_PREFIX}-gcc)
set(CMAKE_CXX_COMPILER ${QUORVANE_CROSS_PREFIX}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${QUORVANE_MULTIARCH})

# With the library architecture set, find_library and find_package search
# /usr/lib/<QUORVANE_MULTIARCH> and never the host's library directory, while find_program still
# finds the host's programs (python3 for the test scripts). No sysroot: the target's files live
# beside the host's under /usr.

# pkg-config (OpenSSL's and ICU's .pc files) reads the target's .pc files. A caller's
# PKG_CONFIG_PATH (an install prefix of this target) is still searched first.
set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/${QUORVANE_MULTIARCH}/pkgconfig:/usr/share/pkgconfig")
