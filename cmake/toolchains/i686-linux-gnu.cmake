# 32-bit x86 Linux: `cmake --preset cross-i386`. Needs crossbuild-essential-i386 and the :i386
# packages of .ci/packages-cross. An x86-64 kernel runs the target programs natively, so no
# emulator is set.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(QUORVANE_CROSS_PREFIX i686-linux-gnu)
set(QUORVANE_MULTIARCH i386-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/debian-multiarch.cmake)
