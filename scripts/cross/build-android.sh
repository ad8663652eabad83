#!/usr/bin/env bash
# Android libraries for the five ABIs and the AAR, without an NDK: Debian's
# clang-14 and lld-14 (cmake/android-clang.cmake), linked against stub C and
# math libraries made from tests/abi/android_imports.txt.
#
#   scripts/cross/build-android.sh [OUT]     (default build/android)
#
# Writes, for each ABI (armeabi armeabi-v7a arm64-v8a x86 x86_64):
#   OUT/<abi>/lib_VelmoraVAD_v01009.so   the legacy library
#   OUT/<abi>/libvelmora_vad.so          the instance library
#   OUT/<abi>/libvelmora_vad_jni.so      the Java binding (when java/jni/ exists)
# and OUT/velmora-vad-<version>.aar, also in the local Maven repository
# OUT/maven/ as com.velmora:velmora-vad:<version> (the AAR, its .pom,
# maven-metadata.xml, each with .sha1 and .md5). Work files go to OUT/work/.
# VELMORA_ANDROID_ABIS="armeabi x86_64" builds a subset (no AAR then).
set -euo pipefail
cd "$(dirname "$0")/../.."
. scripts/lib/deps.sh

out=${1:-build/android}
read -r -a abis <<<"${VELMORA_ANDROID_ABIS:-armeabi armeabi-v7a arm64-v8a x86 x86_64}"
ensure_packages cmake make clang-14 lld-14 llvm-14 \
  gcc-arm-linux-gnueabi g++-arm-linux-gnueabi gcc-aarch64-linux-gnu g++-aarch64-linux-gnu \
  gcc-i686-linux-gnu g++-i686-linux-gnu g++ zip unzip default-jdk-headless

mkdir -p "$out"
out=$(cd "$out" && pwd)
work=$out/work
toolchain=$PWD/cmake/android-clang.cmake
imports=$PWD/tests/abi/android_imports.txt
jobs=$(build_jobs)
# jni.h and jni_md.h of the JDK (the JNI library links no JVM library).
jdk=$(dirname "$(dirname "$(readlink -f "$(command -v javac)")")")

for abi in "${abis[@]}"; do
  echo "=== $abi ==="
  stubs=$work/$abi/stubs
  mkdir -p "$stubs"
  common=(-DCMAKE_TOOLCHAIN_FILE="$toolchain" -DVELMORA_ANDROID_ABI="$abi"
    -DVELMORA_ANDROID_STUB_DIR="$stubs" -DCMAKE_BUILD_TYPE=Release)
  # (Configured afresh every time: the toolchain file's flags only seed a
  # new cache.)
  rm -f "$work/$abi/stubs-build/CMakeCache.txt" "$work/$abi/build/CMakeCache.txt"
  cmake -S cmake/android-stubs -B "$work/$abi/stubs-build" "${common[@]}" \
    -DVELMORA_ANDROID_IMPORTS="$imports" >/dev/null
  cmake --build "$work/$abi/stubs-build" -j "$jobs" >/dev/null
  cmake -S . -B "$work/$abi/build" "${common[@]}" -DVELMORA_WERROR=ON \
    -DBUILD_TESTING=OFF -DVELMORA_BUILD_TOOLS=OFF -DVELMORA_BUILD_JAVA=ON \
    -DVELMORA_JNI_INCLUDE_DIR="$jdk/include" -DVELMORA_JNI_MD_INCLUDE_DIR="$jdk/include/linux" \
    >/dev/null
  cmake --build "$work/$abi/build" -j "$jobs" \
    --target velmora_vad_legacy velmora_vad velmora_vad_jni >/dev/null
  mkdir -p "$out/$abi"
  cp "$work/$abi/build/src/lib_VelmoraVAD_v01009.so" "$work/$abi/build/src/libvelmora_vad.so" \
    "$work/$abi/build/java/libvelmora_vad_jni.so" "$out/$abi/"
  stat -c '  %n %s bytes' "$out/$abi"/*.so
done

# The AAR, from all five ABIs only.
all_abis="armeabi armeabi-v7a arm64-v8a x86 x86_64"
[ "${abis[*]}" = "$all_abis" ] || exit 0
first=$work/${abis[0]}/build
cmake --build "$first" --target velmora_vad_jar >/dev/null
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$first/CMakeCache.txt")
aar=$work/aar
rm -rf "$aar"
mkdir -p "$aar"
cat >"$aar/AndroidManifest.xml" <<XML
<?xml version="1.0" encoding="utf-8"?>
<manifest xmlns:android="http://schemas.android.com/apk/res/android"
    package="com.velmora.vad">
    <uses-sdk android:minSdkVersion="16" />
</manifest>
XML
# classes.jar: the jar's class files again, with the archive's fixed time
# stamps and order (the jar carries the time of its build), the manifest
# first as jar readers expect.
jar_files=$work/jar
rm -rf "$jar_files"
mkdir -p "$jar_files"
(cd "$jar_files" && unzip -q "$first/java/velmora-vad.jar")
find "$jar_files" -exec touch -h -d '2000-01-01 00:00:00 UTC' {} +
(cd "$jar_files" && { echo META-INF/MANIFEST.MF; find . -type f ! -path ./META-INF/MANIFEST.MF |
  LC_ALL=C sort | sed 's|^\./||'; } | zip -X -q -D "$aar/classes.jar" -@)
# The AAR format's resource symbol list: empty, the library has no resources
# (stricter build tools than Gradle refuse an AAR without it).
: >"$aar/R.txt"
# Native code in an app links the instance library through prefab: its
# public headers and, per ABI, the library with the ABI's facts. armeabi is
# left out there (the Android build's prefab support knows only the four
# current ABIs); its libraries are in jni/armeabi.
module=$aar/prefab/modules/velmora_vad
mkdir -p "$module/include"
cp -r include/velmora "$module/include/"
printf '{\n  "schema_version": 2,\n  "name": "velmora_vad",\n  "version": "%s",\n  "dependencies": []\n}\n' \
  "$version" >"$aar/prefab/prefab.json"
printf '{\n  "export_libraries": [],\n  "library_name": "libvelmora_vad",\n  "android": {}\n}\n' \
  >"$module/module.json"
for abi in "${abis[@]}"; do
  mkdir -p "$aar/jni/$abi"
  cp "$out/$abi"/*.so "$aar/jni/$abi/"
  [ "$abi" = armeabi ] && continue
  api=16
  case "$abi" in arm64-v8a | x86_64) api=21 ;; esac
  mkdir -p "$module/libs/android.$abi"
  cp "$out/$abi/libvelmora_vad.so" "$module/libs/android.$abi/"
  # (ndk: the oldest NDK whose apps this library suits; none built it.)
  printf '{\n  "abi": "%s",\n  "api": %d,\n  "ndk": 21,\n  "stl": "none",\n  "static": false\n}\n' \
    "$abi" "$api" >"$module/libs/android.$abi/abi.json"
done
# The consumer rules R8 and ProGuard apply in the apps: they keep what the
# JNI library finds by name.
cp java/proguard.txt "$aar/proguard.txt"
# Fixed time stamps and order: the same inputs give the same archive.
find "$aar" -exec touch -h -d '2000-01-01 00:00:00 UTC' {} +
rm -f "$out"/velmora-vad-*.aar
(cd "$aar" && find . -type f | LC_ALL=C sort | sed 's|^\./||' |
  zip -X -q -D "$out/velmora-vad-$version.aar" -@)
echo "$out/velmora-vad-$version.aar: $(stat -c %s "$out/velmora-vad-$version.aar") bytes"

# A local Maven repository, for Gradle's
#   repositories { maven { url = uri("<OUT>/maven") } }
#   dependencies { implementation("com.velmora:velmora-vad:<version>") }
# (the POM's packaging, aar, is the artifact's extension; no dependencies).
repo=$out/maven/com/velmora/velmora-vad
rm -rf "$out/maven"
mkdir -p "$repo/$version"
cp "$out/velmora-vad-$version.aar" "$repo/$version/"
cat >"$repo/$version/velmora-vad-$version.pom" <<POM
<?xml version="1.0" encoding="UTF-8"?>
<project xmlns="http://maven.apache.org/POM/4.0.0"
    xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance"
    xsi:schemaLocation="http://maven.apache.org/POM/4.0.0 https://maven.apache.org/xsd/maven-4.0.0.xsd">
  <modelVersion>4.0.0</modelVersion>
  <groupId>com.velmora</groupId>
  <artifactId>velmora-vad</artifactId>
  <version>$version</version>
  <packaging>aar</packaging>
  <name>VelmoraVAD</name>
  <description>Voice activity detection for Android: com.velmora.vad (Vad, SpeechSegmenter) over the native detector, for armeabi, armeabi-v7a, arm64-v8a, x86 and x86_64</description>
  <licenses>
    <license>
      <name>BSD-3-Clause</name>
    </license>
  </licenses>
</project>
POM
# (A fixed time, as the archive's: the same inputs give the same files.)
cat >"$repo/maven-metadata.xml" <<XML
<?xml version="1.0" encoding="UTF-8"?>
<metadata>
  <groupId>com.velmora</groupId>
  <artifactId>velmora-vad</artifactId>
  <versioning>
    <latest>$version</latest>
    <release>$version</release>
    <versions>
      <version>$version</version>
    </versions>
    <lastUpdated>20000101000000</lastUpdated>
  </versioning>
</metadata>
XML
for f in "$repo/$version/velmora-vad-$version.aar" "$repo/$version/velmora-vad-$version.pom" \
  "$repo/maven-metadata.xml"; do
  sha1sum "$f" | cut -d' ' -f1 | tr -d '\n' >"$f.sha1"
  md5sum "$f" | cut -d' ' -f1 | tr -d '\n' >"$f.md5"
done
echo "$out/maven: com.velmora:velmora-vad:$version"
