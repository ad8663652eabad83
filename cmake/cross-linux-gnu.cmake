# Shared part of the cross toolchain files for Debian's GNU/Linux cross
# compilers (arm-linux-gnueabi.cmake, aarch64-linux-gnu.cmake,
# i686-linux-gnu.cmake). The including file sets:
#
#   VELMORA_CROSS_TRIPLE     the GNU triple (compiler prefix, target root)
#   VELMORA_CROSS_FLAGS      code generation flags for C and C++
#   VELMORA_CROSS_EMULATOR   qemu-user program that runs target programs, or
#                            empty where the build machine runs them itself
#   VELMORA_QEMU_CPU         the CPU qemu emulates (cache variable, so that a
#                            build can choose another core of the same ABI)
#
# ctest and gtest_discover_tests run every target program through the
# emulator, with the target root as its library prefix.

set(CMAKE_SYSTEM_NAME Linux)

set(VELMORA_CROSS_SYSROOT /usr/${VELMORA_CROSS_TRIPLE} CACHE PATH
    "Target root holding the target's C library (qemu -L)")

set(CMAKE_C_COMPILER ${VELMORA_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${VELMORA_CROSS_TRIPLE}-g++)
set(CMAKE_C_FLAGS_INIT "${VELMORA_CROSS_FLAGS}")
set(CMAKE_CXX_FLAGS_INIT "${VELMORA_CROSS_FLAGS}")

# Libraries, headers and packages come from the target root only, programs
# from the host (unless the command line says otherwise, e.g. a client built
# against a package installed outside the target root).
set(CMAKE_FIND_ROOT_PATH ${VELMORA_CROSS_SYSROOT})
foreach(_kind_mode PROGRAM=NEVER LIBRARY=ONLY INCLUDE=ONLY PACKAGE=ONLY)
  string(REPLACE "=" ";" _kind_mode ${_kind_mode})
  list(GET _kind_mode 0 _kind)
  list(GET _kind_mode 1 _mode)
  if(NOT DEFINED CMAKE_FIND_ROOT_PATH_MODE_${_kind})
    set(CMAKE_FIND_ROOT_PATH_MODE_${_kind} ${_mode})
  endif()
endforeach()

if(VELMORA_CROSS_EMULATOR)
  find_program(VELMORA_QEMU ${VELMORA_CROSS_EMULATOR}
               DOC "the emulator that runs the target programs")
  if(NOT VELMORA_QEMU)
    set(VELMORA_QEMU ${VELMORA_CROSS_EMULATOR})
  endif()
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VELMORA_QEMU} -cpu ${VELMORA_QEMU_CPU} -L ${VELMORA_CROSS_SYSROOT})
endif()
