#!/usr/bin/env bash
# The AAR's consumer rules (java/proguard.txt) keep what the JNI library
# finds by name. ShrinkProbe, a small program over every class of the
# binding, is shrunk, optimised and obfuscated by ProGuard (Debian's
# proguard-cli) with only those rules and its own entry point, then run
# against the JNI library: it must print what the program as compiled
# prints. Shrunk without the rules it must fail, so that the check is seen
# to depend on them.
#
#   check-shrunk.sh WORK JAR LIBRARY_PATH RULES PROBE_SOURCE SPEECH_16000_S16
set -euo pipefail
work=${1:?usage: check-shrunk.sh WORK JAR LIBRARY_PATH RULES PROBE_SOURCE SPEECH_16000_S16}
jar=${2:?} libs=${3:?} rules=${4:?} probe=${5:?} speech=${6:?}
jdk=$(dirname "$(dirname "$(readlink -f "$(command -v javac)")")")
rm -rf "$work"
mkdir -p "$work/classes"
javac --release 8 -nowarn -cp "$jar" -d "$work/classes" "$probe"
jar cf "$work/probe.jar" -C "$work/classes" .

# ProGuard 6.2 reads class files up to Java 13's. It reads the runtime's
# classes only for their hierarchy and members: those of java.base, with
# their version lowered, are its library.
python3 - "$jdk/jmods/java.base.jmod" "$work/runtime.jar" <<'PY'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z, zipfile.ZipFile(sys.argv[2], "w") as out:
    for name in z.namelist():
        if name.startswith("classes/") and name.endswith(".class") and "module-info" not in name:
            b = bytearray(z.read(name))
            if b[6] * 256 + b[7] > 52:
                b[6:8] = b"\x00\x34"
            out.writestr(name[len("classes/"):], bytes(b))
PY

shrink() {  # shrink OUT [RULES]
  local args=(-injars "$work/probe.jar" -injars "$jar(!META-INF/**)" -outjars "$1"
    -libraryjars "$work/runtime.jar"
    -keep 'public class ShrinkProbe { public static void main(java.lang.String[]); }')
  [ $# -gt 1 ] && args+=(-include "$2")
  proguard "${args[@]}" >"$1.log" 2>&1 || { cat "$1.log" >&2; exit 1; }
}
run() { java -Xcheck:jni -Djava.library.path="$libs" -cp "$1" ShrinkProbe "$speech"; }

shrink "$work/shrunk.jar" "$rules"
shrink "$work/bare.jar"
if unzip -l "$work/shrunk.jar" | grep -q 'com/velmora/vad/Vad.class'; then
  echo "FAIL: the shrunk jar still has com/velmora/vad/Vad.class: nothing was obfuscated" >&2
  exit 1
fi
run "$work/probe.jar:$jar" >"$work/want.txt"
grep -q '^events start' "$work/want.txt" || { echo "FAIL: the probe heard no segment" >&2; exit 1; }
if ! run "$work/shrunk.jar" >"$work/got.txt" 2>"$work/got.err"; then
  echo "FAIL: the program shrunk with $rules does not run:" >&2
  head -5 "$work/got.err" >&2
  exit 1
fi
if ! cmp -s "$work/want.txt" "$work/got.txt"; then
  echo "FAIL: the shrunk program prints something else:" >&2
  diff "$work/want.txt" "$work/got.txt" | head -10 >&2
  exit 1
fi
if run "$work/bare.jar" >/dev/null 2>&1; then
  echo "FAIL: the program shrunk without the rules runs too: the check proves nothing" >&2
  exit 1
fi
echo "the program shrunk with only $(basename "$rules")'s rules runs as compiled ($(wc -l <"$work/want.txt") lines)"
