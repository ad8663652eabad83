#!/usr/bin/env bash
# ARMv5TE build (Debian armel, soft-float EABI) and the whole test suite run
# under qemu-arm emulating an ARM926 (an ARMv5TE core: any newer instruction
# raises SIGILL). Includes the binary-interface checks of the ARM .so.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib/deps.sh
# Cross compilers (with the armel C library), the target's binutils for the
# binary-interface checks, qemu-user, GoogleTest's sources (built for ARM)
# and pkg-config for the package test.
ensure_packages cmake make gcc-arm-linux-gnueabi g++-arm-linux-gnueabi binutils-arm-linux-gnueabi \
  qemu-user googletest pkg-config
cmake --preset arm
cmake --build --preset arm -j "$(build_jobs)"
ctest --preset arm -j "$(build_jobs)"
