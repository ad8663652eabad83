#!/usr/bin/env bash
# The Java binding: velmora-vad.jar and libvelmora_vad_jni.so built with
# -DVELMORA_BUILD_JAVA=ON (the java preset, Debian's JDK), then its tests
# through CTest (label java): JUnit 4 tests against the C library and the
# velmora-vad tool on recordings made with espeak-ng and sox, and the JNI
# library's exports and imports.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib/deps.sh
ensure_packages cmake g++ make libgtest-dev binutils pkg-config libsndfile1-dev libsoxr-dev \
  default-jdk-headless junit4 espeak-ng sox proguard-cli python3
cmake --preset java >/dev/null
cmake --build --preset java -j "$(build_jobs)"
ctest --preset java -j "$(build_jobs)"
