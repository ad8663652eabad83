#!/usr/bin/env bash
# cmake --install of a build with the Java binding installs the jar and the
# JNI library (beside the instance library, so that one java.library.path
# serves both), and a program runs from the installed files alone. Without
# them on java.library.path, loading fails with an UnsatisfiedLinkError that
# says what to set.
#
#   check-install.sh CMAKE BUILD PREFIX LIBDIR JARDIR PROBE_SOURCE
set -euo pipefail
cmake=${1:?usage: check-install.sh CMAKE BUILD PREFIX LIBDIR JARDIR PROBE_SOURCE}
build=${2:?} prefix=${3:?} libdir=${4:?} jardir=${5:?} probe=${6:?}
rm -rf "$prefix"
"$cmake" --install "$build" --prefix "$prefix" >/dev/null
jar=$prefix/$jardir/velmora-vad.jar
failures=0
for f in "$jar" "$prefix/$libdir/libvelmora_vad_jni.so" "$prefix/$libdir/libvelmora_vad.so"; do
  [ -e "$f" ] || { echo "FAIL: cmake --install wrote no $f" >&2; failures=$((failures + 1)); }
done
[ $failures -eq 0 ] || exit 1
classes=$prefix/probe
mkdir -p "$classes"
javac --release 8 -nowarn -cp "$jar" -d "$classes" "$probe"
java -Xcheck:jni -Djava.library.path="$prefix/$libdir" -cp "$jar:$classes" ShrinkProbe |
  grep -q '^events start' || { echo "FAIL: the probe does not run from the installed files" >&2; exit 1; }
if java -Djava.library.path="$prefix/nowhere" -cp "$jar:$classes" ShrinkProbe >/dev/null \
  2>"$prefix/unlinked.txt"; then
  echo "FAIL: the probe ran without the JNI library" >&2
  exit 1
fi
for words in UnsatisfiedLinkError libvelmora_vad "set -Djava.library.path" "$prefix/nowhere"; do
  grep -qF -- "$words" "$prefix/unlinked.txt" || {
    echo "FAIL: the load error does not say '$words':" >&2
    head -3 "$prefix/unlinked.txt" >&2
    exit 1
  }
done
echo "installed: $jar, $prefix/$libdir/libvelmora_vad_jni.so; the load error says what to set"
