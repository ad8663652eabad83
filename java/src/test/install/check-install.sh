#!/usr/bin/env bash
# cmake --install of a build with the Java binding installs the jar and the
# JNI library (its component java, which a plain cmake --install includes;
# the JNI library goes beside the instance library, so that one
# java.library.path serves both), and a program runs from the installed jar
# and JNI library. Without them on java.library.path, loading fails with an
# UnsatisfiedLinkError that says what to set.
#
#   check-install.sh CMAKE BUILD PREFIX LIBDIR JARDIR INSTANCE_DIR PROBE_SOURCE SPEECH_16000_S16
#
# INSTANCE_DIR: the build's folder of libvelmora_vad.so (the java build
# preset builds only what the Java tests need, not everything that
# cmake --install installs, so the test installs the java component).
set -euo pipefail
cmake=${1:?usage: check-install.sh CMAKE BUILD PREFIX LIBDIR JARDIR INSTANCE_DIR PROBE_SOURCE SPEECH}
build=${2:?} prefix=${3:?} libdir=${4:?} jardir=${5:?} instance=${6:?} probe=${7:?} speech=${8:?}
rm -rf "$prefix"
"$cmake" --install "$build" --prefix "$prefix" --component java >/dev/null
jar=$prefix/$jardir/velmora-vad.jar
failures=0
for f in "$jar" "$prefix/$libdir/libvelmora_vad_jni.so"; do
  [ -e "$f" ] || { echo "FAIL: cmake --install wrote no $f" >&2; failures=$((failures + 1)); }
done
[ $failures -eq 0 ] || exit 1
classes=$prefix/probe
mkdir -p "$classes"
javac --release 8 -nowarn -cp "$jar" -d "$classes" "$probe"
java -Xcheck:jni -Djava.library.path="$prefix/$libdir:$instance" -cp "$jar:$classes" ShrinkProbe "$speech" |
  grep -q '^events start' || { echo "FAIL: the probe does not run from the installed files" >&2; exit 1; }
if java -Djava.library.path="$prefix/nowhere" -cp "$jar:$classes" ShrinkProbe "$speech" >/dev/null \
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
