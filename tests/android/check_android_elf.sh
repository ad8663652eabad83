#!/usr/bin/env bash
# What Android's loader needs of the libraries scripts/cross/build-android.sh
# wrote, read from each ELF file with llvm-readelf:
#
#   tests/android/check_android_elf.sh OUT [ABI...]   (default: every ABI in OUT)
#
# For each ABI and each of lib_VelmoraVAD_v01009.so, libvelmora_vad.so and
# libvelmora_vad_jni.so:
#   - the machine of the ABI; NEEDED only libc.so and libm.so (the JNI
#     library also libvelmora_vad.so, which it must need, libdl.so, liblog.so);
#   - no symbol versions (no DT_VERNEED, DT_VERDEF, no versioned name);
#   - DT_HASH (loaders before API 23 read only that table);
#   - no DT_RPATH or DT_RUNPATH (no folder of the build machine);
#   - no text relocations, a non-executable stack, RELRO;
#   - SONAME equal to the file name;
#   - exactly the documented exports: tests/abi/exports.txt with
#     src/exports.map, tests/abi/instance_exports.txt with
#     src/instance/exports.map (tests/abi/check_elf.sh compares them), only
#     Java_com_velmora_vad_* and JNI_OnLoad for the JNI library;
#   - the compiler's builtins inside, none of them exported;
#   - imports only names of tests/abi/android_imports.txt, each from a
#     library it needs, with the kind listed there (the JNI library's calls
#     into the instance library resolve against its exports, not the list);
#   - LOAD segments aligned to 16 KB on arm64-v8a and x86_64, 4 KB elsewhere;
#   - armeabi: Tag_CPU_arch v5TE, no FP or SIMD attribute, soft-float ABI,
#     and no VFP, NEON or coprocessor instruction in the code (objdump);
#     armeabi-v7a: v7, VFPv3-D16, no NEON, arguments in integer registers,
#     and no quad register or d16-d31 in the code.
# Prints what it finds and exits non-zero after reporting every failure.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
READELF=${READELF:-llvm-readelf-14}
# (GNU objdump for the ARM code: llvm-objdump-14 leaves some ARMv5TE
# multiplies undecoded.)
ARM_OBJDUMP=${ARM_OBJDUMP:-arm-linux-gnueabi-objdump}
out=${1:?usage: check_android_elf.sh OUT [ABI...]}
shift
abis=("$@")
if [ ${#abis[@]} -eq 0 ]; then
  for abi in armeabi armeabi-v7a arm64-v8a x86 x86_64; do
    [ -d "$out/$abi" ] && abis+=("$abi")
  done
fi
[ ${#abis[@]} -gt 0 ] || { echo "FAIL: no ABI folder in $out" >&2; exit 1; }

failures=0
fail() {
  echo "  FAIL: $*" >&2
  failures=$((failures + 1))
}

# Rows of a table file without comments.
table_rows() { grep -v '^[[:space:]]*\(#\|$\)' "$1"; }

# Dynamic symbols: "name ndx bind type vis" (ndx UND for imports).
dynamic_symbols() {
  "$READELF" --dyn-syms -W "$1" | awk '$1 ~ /^[0-9]+:$/ && $8 != "" { print $8, $7, $5, $4, $6 }'
}

# ARM code as "mnemonic operands" lines (literal pools left out; GNU
# objdump decodes VFP and NEON whatever the attributes say), and the
# mnemonics alone: arm_instructions FILE.
arm_instructions() {
  "$ARM_OBJDUMP" -d --no-show-raw-insn "$1" | awk -F'\t' '/^ *[0-9a-f]+:/ && $2 !~ /^\./ { print $2, $3 }'
}
arm_mnemonics() { arm_instructions "$@" | awk '{ print $1 }'; }

check_file() {
  local abi=$1 file=$2 name kind
  name=$(basename "$file")
  case "$name" in
    lib_VelmoraVAD_v01009.so) kind=legacy ;;
    libvelmora_vad.so) kind=instance ;;
    libvelmora_vad_jni.so) kind=jni ;;
  esac
  echo "--- $abi/$name ($(stat -c %s "$file") bytes)"
  local header dynamic segments
  header=$("$READELF" -hW "$file")
  dynamic=$("$READELF" -dW "$file")
  segments=$("$READELF" -lW "$file")

  local machine want_machine
  machine=$(awk -F': *' '/Machine:/ { print $2 }' <<<"$header")
  case "$abi" in
    armeabi | armeabi-v7a) want_machine=ARM ;;
    arm64-v8a) want_machine=AArch64 ;;
    x86) want_machine="Intel 80386" ;;
    x86_64) want_machine="Advanced Micro Devices X86-64" ;;
  esac
  [ "$machine" = "$want_machine" ] || fail "machine $machine, expected $want_machine"

  # NEEDED.
  local needed n allowed="libc.so libm.so"
  needed=$(sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' <<<"$dynamic")
  echo "  needs: ${needed//$'\n'/ }"
  [ "$kind" = jni ] && allowed+=" libvelmora_vad.so libdl.so liblog.so"
  for n in $needed; do
    [[ " $allowed " == *" $n "* ]] || fail "needs $n (allowed: $allowed)"
  done
  if [ "$kind" = jni ] && ! grep -qx libvelmora_vad.so <<<"$needed"; then
    fail "the JNI library does not need libvelmora_vad.so"
  fi

  # Versions, hash table, text relocations, stack, RELRO, SONAME.
  if grep -qE '\((VERNEED|VERDEF)\)' <<<"$dynamic"; then fail "has symbol versions (DT_VERNEED/DT_VERDEF)"; fi
  if "$READELF" --dyn-syms -W "$file" | awk '$1 ~ /^[0-9]+:$/ && $8 ~ /@/ { found = 1 } END { exit !found }'; then
    fail "versioned dynamic symbols"
  fi
  grep -qE '\(HASH\)' <<<"$dynamic" || fail "no DT_HASH"
  if grep -qE '\((RPATH|RUNPATH)\)' <<<"$dynamic"; then
    fail "has a library search path: $(sed -n 's/.*(\(RPATH\|RUNPATH\)).*\[\(.*\)\]/\2/p' <<<"$dynamic")"
  fi
  if grep -qE '\(TEXTREL\)|\(FLAGS\).*TEXTREL' <<<"$dynamic"; then fail "text relocations"; fi
  local stack
  stack=$(awk '$1 == "GNU_STACK" { print $7 }' <<<"$segments")
  [ "$stack" = RW ] || fail "stack flags '${stack:-none}' (expected RW: a non-executable stack)"
  grep -q '^ *GNU_RELRO' <<<"$segments" || fail "no RELRO segment"
  local soname
  soname=$(sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p' <<<"$dynamic")
  [ "$soname" = "$name" ] || fail "SONAME '$soname', expected $name"

  # LOAD alignment.
  local page=4096 aligns a
  case "$abi" in arm64-v8a | x86_64) page=16384 ;; esac
  aligns=$(awk '$1 == "LOAD" { print $NF }' <<<"$segments")
  for a in $aligns; do
    [ $((a)) -eq "$page" ] || fail "LOAD segment aligned to $((a)) bytes, expected $page"
  done
  echo "  LOAD alignment: $(for a in $aligns; do printf '%d ' $((a)); done)(expected $page)"

  # Exports.
  case "$kind" in
    legacy)
      READELF=$READELF bash "$root/tests/abi/check_elf.sh" exports "$file" \
        "$root/tests/abi/exports.txt" "$root/src/exports.map" >/dev/null ||
        fail "exports differ from tests/abi/exports.txt" ;;
    instance)
      READELF=$READELF bash "$root/tests/abi/check_elf.sh" exports "$file" \
        "$root/tests/abi/instance_exports.txt" "$root/src/instance/exports.map" >/dev/null ||
        fail "exports differ from tests/abi/instance_exports.txt" ;;
    jni)
      local exported
      exported=$(dynamic_symbols "$file" | awk '$2 != "UND" && ($3 == "GLOBAL" || $3 == "WEAK") { print $1 }')
      [ -n "$exported" ] || fail "exports nothing (neither JNI_OnLoad nor Java_com_velmora_vad_*)"
      local bad
      bad=$(grep -vE '^(Java_com_velmora_vad_[A-Za-z0-9_]+|JNI_OnLoad)$' <<<"$exported" || true)
      [ -z "$bad" ] || fail "exports besides Java_com_velmora_vad_* and JNI_OnLoad: ${bad//$'\n'/ }" ;;
  esac
  echo "  exports: $(dynamic_symbols "$file" | awk '$2 != "UND"' | wc -l) names, as documented"

  # Builtins: every compiler helper in the symbol table is defined here and
  # local or hidden.
  local builtins exported_builtins
  builtins=$("$READELF" -sW "$file" |
    awk '$1 ~ /^[0-9]+:$/ && $8 ~ /^__(aeabi_|[a-z]+(df|sf|di|si|ti)[0-9]|gnu_|udiv|div|mod|umod)/ { print $8, $7, $5, $6 }' | sort -u)
  exported_builtins=$(awk '$2 == "UND" || ($3 != "LOCAL" && $4 != "HIDDEN")' <<<"$builtins")
  [ -z "$exported_builtins" ] || fail "builtins imported or exported: ${exported_builtins//$'\n'/; }"
  echo "  builtins inside and hidden: $(grep -c . <<<"$builtins" || true)"

  # Imports.
  local imports sibling="" sym type from want
  imports=$(dynamic_symbols "$file" | awk '$2 == "UND" { print $1, $4 }' | sort -u)
  if [ "$kind" = jni ]; then
    sibling=$(dynamic_symbols "$(dirname "$file")/libvelmora_vad.so" |
      awk '$2 != "UND" { print $1 }')
  fi
  echo "  imports: $(awk '{ printf "%s ", $1 }' <<<"$imports")"
  while read -r sym type; do
    [ -n "$sym" ] || continue
    if [ -n "$sibling" ] && grep -qx "$sym" <<<"$sibling"; then
      [[ $sym == velmora_vad_* ]] || fail "imports $sym from libvelmora_vad.so"
      continue
    fi
    read -r from want < <(table_rows "$root/tests/abi/android_imports.txt" |
      awk -v s="$sym" '$1 == s { print $2, $3 }') || true
    if [ -z "${from:-}" ]; then
      fail "imports $sym: not in tests/abi/android_imports.txt (bionic since API 16)"
    elif ! grep -qx "$from" <<<"$needed"; then
      fail "imports $sym from $from, which it does not need"
    else
      case "$want:$type" in
        func:FUNC | func:NOTYPE | object:OBJECT | object:NOTYPE) ;;
        *) fail "imports $sym as $type, listed as $want" ;;
      esac
    fi
    from=
  done <<<"$imports"

  # ARM build attributes.
  if [[ $abi == armeabi* ]]; then
    local attrs
    attrs=$("$READELF" -A "$file" | awk '/TagName:/ { t = $2 } /Description:/ { sub(/^ *Description: */, ""); print t ": " $0 }')
    echo "  attributes: $(grep -E '^(CPU_arch|FP_arch|Advanced_SIMD_arch|ABI_VFP_args):' <<<"$attrs" | paste -sd ';' -)"
    if [ "$abi" = armeabi ]; then
      grep -qx 'CPU_arch: ARM v5TE' <<<"$attrs" || fail "Tag_CPU_arch is not v5TE"
      if grep -qE '^(FP_arch|Advanced_SIMD_arch):' <<<"$attrs"; then fail "floating-point or SIMD attributes"; fi
      # EF_ARM_ABI_FLOAT_SOFT (0x200) in the header's flags.
      (($(awk '/Flags:/ { print $2 }' <<<"$header") & 0x200)) || fail "ELF header does not mark the soft-float ABI"
      # The attributes tell what the compiler was asked for, not what the
      # code holds (inline assembly, a helper object built otherwise): no
      # instruction is a VFP, NEON or coprocessor one, or undecodable.
      local fp_code
      fp_code=$(arm_mnemonics "$file" | awk '/^(v[a-z]|cdp|ldc|stc|mcr|mrc|<UNDEFINED>)/ { n[$1]++ }
        END { for (m in n) printf "%s %d; ", m, n[m] }')
      [ -z "$fp_code" ] || fail "VFP, NEON or coprocessor instructions: $fp_code"
    else
      grep -qx 'CPU_arch: ARM v7' <<<"$attrs" || fail "Tag_CPU_arch is not v7"
      grep -qx 'FP_arch: VFPv3-D16' <<<"$attrs" || fail "Tag_FP_arch is not VFPv3-D16"
      if grep -qE '^Advanced_SIMD_arch: NEON' <<<"$attrs"; then fail "uses NEON"; fi
      if grep -qE '^ABI_VFP_args: VFP registers' <<<"$attrs"; then fail "hard-float arguments (expected softfp)"; fi
      # In the code: no quad register (NEON only) and none of d16-d31
      # (absent from VFPv3-D16).
      local wide
      wide=$(arm_instructions "$file" |
        grep -cE '\bq([0-9]|1[0-5])\b|\bd(1[6-9]|2[0-9]|3[01])\b' || true)
      [ "$wide" -eq 0 ] || fail "$wide instruction(s) use NEON quad registers or d16-d31"
    fi
  fi
}

for abi in "${abis[@]}"; do
  for lib in lib_VelmoraVAD_v01009.so libvelmora_vad.so libvelmora_vad_jni.so; do
    if [ -f "$out/$abi/$lib" ]; then
      check_file "$abi" "$out/$abi/$lib"
    else
      echo "--- $abi/$lib"
      fail "missing"
    fi
  done
done
if [ $failures -ne 0 ]; then
  echo "FAIL: $failures loader requirement(s) not met" >&2
  exit 1
fi
echo "Android loader requirements met: ${abis[*]}"
