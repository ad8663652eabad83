# Cross toolchain for 32-bit ARM, ARMv5TE, soft-float EABI: Debian's armel
# port (arm-linux-gnueabi), the same processor, EABI and calling convention
# as ARMv5TE Android (armeabi).
#
# Binaries run under qemu-user emulating an ARM926EJ-S, an ARMv5TE core, so
# any instruction newer than ARMv5TE (a v6 media op, a v7 divide, VFP or NEON)
# stops the program with SIGILL. ctest and gtest_discover_tests run every test
# through the emulator.
#
# Needs: g++-arm-linux-gnueabi, binutils-arm-linux-gnueabi, qemu-user
# (scripts/test-arm.sh installs them).

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR armv5te)

set(VELMORA_ARM_TRIPLE arm-linux-gnueabi)
set(VELMORA_ARM_SYSROOT /usr/${VELMORA_ARM_TRIPLE} CACHE PATH
    "Target root holding the ARM C library (qemu-arm -L)")

set(CMAKE_C_COMPILER ${VELMORA_ARM_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${VELMORA_ARM_TRIPLE}-g++)

# ARMv5TE, ARM (not Thumb) state, all floating point in the soft-float
# library calls of the EABI (__aeabi_d*, __aeabi_f*).
set(VELMORA_ARM_FLAGS "-march=armv5te -marm -mfloat-abi=soft")
set(CMAKE_C_FLAGS_INIT "${VELMORA_ARM_FLAGS}")
set(CMAKE_CXX_FLAGS_INIT "${VELMORA_ARM_FLAGS}")

# Libraries, headers and packages come from the target root only, programs
# from the host (unless the command line says otherwise, e.g. a client built
# against a package installed outside the target root).
set(CMAKE_FIND_ROOT_PATH ${VELMORA_ARM_SYSROOT})
foreach(_kind_mode PROGRAM=NEVER LIBRARY=ONLY INCLUDE=ONLY PACKAGE=ONLY)
  string(REPLACE "=" ";" _kind_mode ${_kind_mode})
  list(GET _kind_mode 0 _kind)
  list(GET _kind_mode 1 _mode)
  if(NOT DEFINED CMAKE_FIND_ROOT_PATH_MODE_${_kind})
    set(CMAKE_FIND_ROOT_PATH_MODE_${_kind} ${_mode})
  endif()
endforeach()

# Every target program runs through this, at build time (test discovery) and
# under ctest.
find_program(VELMORA_QEMU_ARM qemu-arm DOC "qemu-arm, the emulator that runs the target programs")
if(NOT VELMORA_QEMU_ARM)
  set(VELMORA_QEMU_ARM qemu-arm)
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR
    ${VELMORA_QEMU_ARM} -cpu arm926 -L ${VELMORA_ARM_SYSROOT})
