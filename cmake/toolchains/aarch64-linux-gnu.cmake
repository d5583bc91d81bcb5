# 64-bit ARM Linux: `cmake --preset cross-arm64`. Needs crossbuild-essential-arm64 and the :arm64
# packages of .ci/packages-cross. Target programs (the tests, the test discovery) run under qemu's
# user-mode emulator, from qemu-user or qemu-user-static.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(QUORVANE_CROSS_PREFIX aarch64-linux-gnu)
set(QUORVANE_MULTIARCH aarch64-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/debian-multiarch.cmake)

# The emulator must load the dynamic loader of the C library the programs will use. The :arm64
# packages bring Debian's libc6:arm64, whose loader is /lib/ld-linux-aarch64.so.1 and whose
# libc.so.6 is the one the loader finds; `-L /usr/aarch64-linux-gnu` would take the loader of
# the cross toolchain's own C library instead, and once the two packages' versions differ, that
# loader with the other libc.so.6 hangs in the first pthread_create. So -L serves only a machine
# without libc6:arm64.
find_program(QUORVANE_QEMU_AARCH64 NAMES qemu-aarch64 qemu-aarch64-static)
if(QUORVANE_QEMU_AARCH64)
  if(EXISTS /lib/ld-linux-aarch64.so.1)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${QUORVANE_QEMU_AARCH64})
  else()
    set(CMAKE_CROSSCOMPILING_EMULATOR ${QUORVANE_QEMU_AARCH64} -L /usr/aarch64-linux-gnu)
  endif()
endif()
