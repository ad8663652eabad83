# Cross toolchain for 32-bit ARM, ARMv5TE, soft-float EABI: Debian's armel
# port (arm-linux-gnueabi), the same processor, EABI and calling convention
# as ARMv5TE Android (armeabi).
#
# Binaries run under qemu-user emulating an ARM926EJ-S, an ARMv5TE core, so
# any instruction newer than ARMv5TE (a v6 media op, a v7 divide, VFP or NEON)
# stops the program with SIGILL. ctest and gtest_discover_tests run every test
# through the emulator. (The Android tests choose -DVELMORA_QEMU_CPU=cortex-a8
# to run the armeabi-v7a libraries with these programs.)
#
# Needs: g++-arm-linux-gnueabi, binutils-arm-linux-gnueabi, qemu-user
# (scripts/test-arm.sh installs them).

set(CMAKE_SYSTEM_PROCESSOR armv5te)
set(VELMORA_CROSS_TRIPLE arm-linux-gnueabi)
# ARMv5TE, ARM (not Thumb) state, all floating point in the soft-float
# library calls of the EABI (__aeabi_d*, __aeabi_f*).
set(VELMORA_CROSS_FLAGS "-march=armv5te -marm -mfloat-abi=soft")
set(VELMORA_CROSS_EMULATOR qemu-arm)
set(VELMORA_QEMU_CPU arm926 CACHE STRING "CPU emulated by qemu-arm")
include(${CMAKE_CURRENT_LIST_DIR}/cross-linux-gnu.cmake)
