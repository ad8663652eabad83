# Cross toolchain for 64-bit ARM (Debian's arm64 port, aarch64-linux-gnu),
# for the tests of the arm64-v8a Android libraries: programs run under
# qemu-aarch64.
#
# Needs: g++-aarch64-linux-gnu, qemu-user (scripts/test-android.sh installs
# them).

set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(VELMORA_CROSS_TRIPLE aarch64-linux-gnu)
set(VELMORA_CROSS_FLAGS "")
set(VELMORA_CROSS_EMULATOR qemu-aarch64)
set(VELMORA_QEMU_CPU cortex-a53 CACHE STRING "CPU emulated by qemu-aarch64")
include(${CMAKE_CURRENT_LIST_DIR}/cross-linux-gnu.cmake)
