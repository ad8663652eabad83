#!/usr/bin/env bash
# The AAR that scripts/cross/build-android.sh wrote holds what Android's build
# tools read, and its libraries are byte for byte the files the tests ran:
#
#   tests/android/check_aar.sh OUT
#
#   - AndroidManifest.xml: package com.velmora.vad, minSdkVersion 16;
#   - R.txt (empty: no resources);
#   - classes.jar with com/velmora/vad/Vad.class, class-file version 52;
#   - jni/<abi>/ for the five ABIs, each library equal to OUT/<abi>/'s;
#   - prefab/: prefab.json, modules/velmora_vad/module.json, the public
#     headers of include/velmora/, and per ABI (armeabi aside) abi.json with
#     abi, api, ndk, stl "none", and libvelmora_vad.so equal to OUT/<abi>/'s;
#   - proguard.txt, the consumer rules, equal to java/proguard.txt;
# and that the local Maven repository OUT/maven holds it as
# com.velmora:velmora-vad:<version>: the same AAR, a POM with those
# coordinates and packaging aar, maven-metadata.xml naming the version, and
# each file's .sha1 and .md5 right.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
out=${1:?usage: check_aar.sh OUT}
mapfile -t aars < <(ls "$out"/velmora-vad-*.aar 2>/dev/null)
[ ${#aars[@]} -eq 1 ] || { echo "FAIL: expected one velmora-vad-<version>.aar in $out" >&2; exit 1; }
aar=${aars[0]}
echo "checking $aar"
failures=0
fail() {
  echo "  FAIL: $*" >&2
  failures=$((failures + 1))
}
entries=$(unzip -Z1 "$aar")
has() { grep -qxF "$1" <<<"$entries" || { fail "no $1"; return 1; }; }
member() { unzip -p "$aar" "$1"; }

if has AndroidManifest.xml; then
  manifest=$(member AndroidManifest.xml)
  grep -q 'package="com.velmora.vad"' <<<"$manifest" || fail "manifest package is not com.velmora.vad"
  grep -q 'android:minSdkVersion="16"' <<<"$manifest" || fail "manifest minSdkVersion is not 16"
fi
has R.txt || true
if has classes.jar; then
  tmp=$(mktemp -d)
  trap 'rm -rf "$tmp"' EXIT
  member classes.jar >"$tmp/classes.jar"
  if unzip -p "$tmp/classes.jar" com/velmora/vad/Vad.class >"$tmp/Vad.class" 2>/dev/null; then
    major=$(od -An -j6 -N2 -tu1 "$tmp/Vad.class" | awk '{ print $1 * 256 + $2 }')
    [ "$major" -eq 52 ] || fail "Vad.class has class-file version $major, expected 52 (Java 8)"
  else
    fail "classes.jar has no com/velmora/vad/Vad.class"
  fi
fi

same_bytes() {  # same_bytes MEMBER FILE
  has "$1" || return 0
  cmp -s <(member "$1") "$2" || fail "$1 differs from $2"
}
for abi in armeabi armeabi-v7a arm64-v8a x86 x86_64; do
  for lib in lib_VelmoraVAD_v01009.so libvelmora_vad.so libvelmora_vad_jni.so; do
    same_bytes "jni/$abi/$lib" "$out/$abi/$lib"
  done
  [ "$abi" = armeabi ] && continue
  dir=prefab/modules/velmora_vad/libs/android.$abi
  same_bytes "$dir/libvelmora_vad.so" "$out/$abi/libvelmora_vad.so"
  if has "$dir/abi.json"; then
    json=$(member "$dir/abi.json")
    api=16
    case "$abi" in arm64-v8a | x86_64) api=21 ;; esac
    for field in "\"abi\": \"$abi\"" "\"api\": $api" '"stl": "none"' '"ndk": '; do
      grep -qF "$field" <<<"$json" || fail "$dir/abi.json lacks $field"
    done
  fi
done
has prefab/prefab.json && { member prefab/prefab.json | grep -q '"name": "velmora_vad"' || fail "prefab.json names another package"; }
has prefab/modules/velmora_vad/module.json || true
for header in "$root"/include/velmora/*.h; do
  same_bytes "prefab/modules/velmora_vad/include/velmora/$(basename "$header")" "$header"
done
same_bytes proguard.txt "$root/java/proguard.txt"

version=$(basename "$aar" .aar)
version=${version#velmora-vad-}
repo=$out/maven/com/velmora/velmora-vad
pom=$repo/$version/velmora-vad-$version.pom
for f in "$repo/$version/velmora-vad-$version.aar" "$pom" "$repo/maven-metadata.xml"; do
  if [ ! -f "$f" ]; then
    fail "the Maven repository has no $f"
    continue
  fi
  [ "$(cat "$f.sha1" 2>/dev/null)" = "$(sha1sum "$f" | cut -d' ' -f1)" ] || fail "$f.sha1 is wrong"
  [ "$(cat "$f.md5" 2>/dev/null)" = "$(md5sum "$f" | cut -d' ' -f1)" ] || fail "$f.md5 is wrong"
done
if [ -f "$pom" ]; then
  cmp -s "$aar" "$repo/$version/velmora-vad-$version.aar" || fail "the Maven repository's AAR differs from $aar"
  for field in "<groupId>com.velmora</groupId>" "<artifactId>velmora-vad</artifactId>" \
    "<version>$version</version>" "<packaging>aar</packaging>"; do
    grep -qF "  $field" "$pom" || fail "the POM lacks $field"
  done
  grep -qF "<version>$version</version>" "$repo/maven-metadata.xml" ||
    fail "maven-metadata.xml does not name $version"
fi

if [ $failures -ne 0 ]; then
  echo "FAIL: $failures problem(s) in $aar" >&2
  exit 1
fi
echo "AAR complete; its libraries are the tested files; com.velmora:velmora-vad:$version in $out/maven"
