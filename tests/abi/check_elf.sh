#!/usr/bin/env bash
# Binary-interface checks of the built shared object and of its C client,
# read from the ELF files with the target's binutils. One check per call:
#
#   check_elf.sh exports      LIB TABLE MAP  dynamic symbols == TABLE == MAP
#   check_elf.sh needed       LIB            only the C and math libraries
#   check_elf.sh needed-among LIB NAME...    only libraries matching the NAMEs
#   check_elf.sh undefined    LIB [NAME...]  only libm calls, C runtime and NAMEs
#                                            (NAMEs may be patterns: 'velmora_vad_*')
#   check_elf.sh soname       LIB SONAME     DT_SONAME and file name
#   check_elf.sh constructors LIB            nothing of ours runs at load
#   check_elf.sh got          LIB TABLE      variables reached through the GOT
#   check_elf.sh client       EXE pie|nopie|pie-nocopy   how a client links
#   check_elf.sh per-sample   LIB            no soft-float calls per sample
#   check_elf.sh arm-arch     FILE           ARMv5TE, no floating-point unit
#
# READELF and OBJDUMP name the target's tools (default: the host's). Prints
# what it finds and exits non-zero on the first property that fails.
set -euo pipefail

READELF=${READELF:-readelf}
OBJDUMP=${OBJDUMP:-objdump}
NM=${NM:-nm}

# hex(s): value of a hexadecimal string, for any POSIX awk (mawk has no strtonum).
AWK_HEX='function hex(s,  i, v) { s = tolower(s); sub(/^0x/, "", s); v = 0
  for (i = 1; i <= length(s); ++i) v = v * 16 + index("0123456789abcdef", substr(s, i, 1)) - 1
  return v }'

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# Pointer size of the ELF file, in bytes.
pointer_size() {
  case "$("$READELF" -hW "$1" | awk '/Class:/ {print $2}')" in
    ELF32) echo 4 ;;
    ELF64) echo 8 ;;
    *) fail "$1: unknown ELF class" ;;
  esac
}

# Defined dynamic symbols (global or weak): "name TYPE size BIND VIS".
defined_dynamic_symbols() {
  "$READELF" --dyn-syms -W "$1" | awk "$AWK_HEX"'
    $1 ~ /^[0-9]+:$/ && $7 != "UND" && ($5 == "GLOBAL" || $5 == "WEAK") {
      name = $8; sub(/@.*/, "", name)
      size = $3; if (size ~ /^0x/) size = hex(size)
      print name, $4, size, $5, $6
    }' | sort
}

# Undefined dynamic symbols: "name BIND".
undefined_dynamic_symbols() {
  "$READELF" --dyn-syms -W "$1" | awk '
    $1 ~ /^[0-9]+:$/ && $7 == "UND" && $8 != "" {
      name = $8; sub(/@.*/, "", name); print name, $5
    }' | sort -u
}

# allowed NAME PATTERN...: whether NAME matches one of the patterns.
allowed() {
  local name=$1 p
  shift
  for p in "$@"; do
    # shellcheck disable=SC2053  # the pattern is meant to match
    [[ $name == $p ]] && return 0
  done
  return 1
}

# Names of the interface table, without comments.
table_rows() { grep -v '^[[:space:]]*\(#\|$\)' "$1"; }

check_exports() {
  local lib=$1 table=$2 map=$3 ptr expected actual
  ptr=$(pointer_size "$lib")
  expected=$(table_rows "$table" | awk -v ptr="$ptr" '
    { kind = $2 == "func" ? "FUNC" : "OBJECT"; size = $3 == "ptr" ? ptr : $3
      print $1, kind, (kind == "FUNC" ? "-" : size), "GLOBAL", "DEFAULT" }' | sort)
  actual=$(defined_dynamic_symbols "$lib" | awk '{ print $1, $2, ($2 == "FUNC" ? "-" : $3), $4, $5 }')
  echo "exported by $lib:"
  local rows
  mapfile -t rows <<<"$actual"
  printf '  %s\n' "${rows[@]}"
  if [ "$expected" != "$actual" ]; then
    echo "expected (< missing or different, > unexpected):" >&2
    diff <(echo "$expected") <(echo "$actual") >&2 || true
    fail "the dynamic symbol table differs from $table"
  fi
  # The version script must name exactly the same functions and variables.
  local map_names table_names
  map_names=$(perl -0pe 's{/\*.*?\*/}{}gs' "$map" | tr -s ' \t;{}:' '\n' |
              grep -E '^[A-Za-z_][A-Za-z0-9_]*$' | grep -vxE 'global|local' | sort)
  table_names=$(table_rows "$table" | awk '{print $1}' | sort)
  if [ "$map_names" != "$table_names" ]; then
    diff <(echo "$table_names") <(echo "$map_names") >&2 || true
    fail "$map and $table name different symbols"
  fi
  echo "all $(echo "$expected" | wc -l) symbols present with the right kind and size"
}

check_needed() {
  local lib=$1 needed
  needed=$("$READELF" -dW "$lib" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
  echo "needed by $lib: ${needed//$'\n'/ }"
  local n
  for n in $needed; do
    [[ $n =~ ^lib(c|m)\.so(\.[0-9]+)?$ ]] || fail "needs $n: only the C and math libraries are allowed"
  done
  echo "$needed" | grep -qE '^libm\.so' || fail "libm is not among the needed libraries"
}

# Every NEEDED entry matches one of the patterns given ('libc.so*').
check_needed_among() {
  local lib=$1 needed n
  shift
  needed=$("$READELF" -dW "$lib" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
  echo "needed by $lib: ${needed//$'\n'/ }"
  for n in $needed; do
    allowed "$n" "$@" || fail "needs $n: only $* are allowed"
  done
}

check_undefined() {
  local lib=$1 name bind bad=0
  shift
  local extra=("$@")  # further names (or patterns) this library may call
  echo "undefined in $lib:"
  while read -r name bind; do
    echo "  $name ($bind)"
    allowed "$name" "${extra[@]}" && continue
    case "$name" in
      pow | sqrt | log10) ;;  # the frame statistics and the gain setting
      # References the C runtime's startup files put into every shared
      # object; all weak, none of them needed by the detector.
      __cxa_finalize | __gmon_start__ | _ITM_registerTMCloneTable | _ITM_deregisterTMCloneTable)
        [ "$bind" = WEAK ] || { echo "    must be a weak C runtime reference" >&2; bad=1; } ;;
      # Stack protector, when the compiler enables it by default.
      __stack_chk_fail | __stack_chk_guard) ;;
      *) echo "    not allowed: the library may only call pow, sqrt, log10${extra[*]:+ and }${extra[*]}" >&2; bad=1 ;;
    esac
  done < <(undefined_dynamic_symbols "$lib")
  [ $bad -eq 0 ] || fail "unexpected undefined symbols (heap, C++ runtime, threads, stdio or other)"
}

check_soname() {
  local lib=$1 want=$2 soname
  soname=$("$READELF" -dW "$lib" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
  echo "SONAME of $lib: $soname"
  [ "$soname" = "$want" ] || fail "SONAME is '$soname', expected '$want'"
  [ "$(basename "$lib")" = "$want" ] || fail "file is named $(basename "$lib"), expected $want"
}

# The functions .init_array points at, by name (needs the symbol table).
init_array_functions() {
  local lib=$1 addr size ptr
  ptr=$(pointer_size "$lib")
  read -r addr size < <("$READELF" -SW "$lib" | awk '
    !found { for (i = 1; i <= NF; ++i) if ($i == ".init_array") { print $(i + 2), $(i + 4); found = 1 } }')
  [ -n "${addr:-}" ] || return 0
  local start=$((16#$addr)) count=$((16#$size / ptr)) i entry
  for ((i = 0; i < count; ++i)); do
    local slot=$((start + i * ptr))
    # RELA targets carry the address in the relocation's addend; REL targets
    # (32-bit ARM) in the section contents.
    entry=$("$READELF" -rW "$lib" | awk -v slot="$slot" "$AWK_HEX"'
      !found && $1 ~ /^[0-9a-f]+$/ && hex($1) == slot && $3 ~ /RELATIVE/ && NF >= 4 { print $NF; found = 1 }')
    if [ -z "$entry" ]; then
      entry=$("$OBJDUMP" -s -j .init_array "$lib" | awk -v slot="$slot" "$AWK_HEX"'
        $1 ~ /^[0-9a-f]+$/ && NF > 1 {
          base = hex($1)
          for (w = 2; w <= 5 && w <= NF; ++w) {
            a = base + (w - 2) * 4
            if (a == slot) {
              # little-endian word
              h = $w; print substr(h, 7, 2) substr(h, 5, 2) substr(h, 3, 2) substr(h, 1, 2); exit
            }
          }
        }')
    fi
    "$NM" "$lib" | awk -v a="$((16#$entry))" "$AWK_HEX"'!found && hex($1) == a && $2 ~ /^[tT]$/ { print $3; found = 1 }'
  done
}

check_constructors() {
  local lib=$1 entries
  # (Each listing is read whole before grep -q, which stops at the first
  # match: under pipefail a writer cut off early would fail the pipeline.)
  grep -qE '\.(ctors|preinit_array)\b' <<<"$("$READELF" -SW "$lib")" && fail "has .ctors or .preinit_array"
  if ! "$NM" "$lib" >/dev/null 2>&1 || [ -z "$("$NM" "$lib" 2>/dev/null)" ]; then
    fail "$lib has no symbol table to name the .init_array entries"
  fi
  entries=$(init_array_functions "$lib")
  echo ".init_array of $lib: ${entries//$'\n'/ }"
  local e
  for e in $entries; do
    # frame_dummy comes from the C runtime (crtbeginS.o).
    [ "$e" = frame_dummy ] || fail "constructor $e runs at load"
  done
  if grep -q '_GLOBAL__sub_I_' <<<"$("$NM" "$lib")"; then
    fail "static initialisers: $("$NM" "$lib" | grep '_GLOBAL__sub_I_' | awk '{print $3}' | tr '\n' ' ')"
  fi
  echo "no constructors of the library's own"
}

check_got() {
  local lib=$1 table=$2 relocs var bad=0
  if grep -qE '\(SYMBOLIC\)|FLAGS\).*SYMBOLIC' <<<"$("$READELF" -dW "$lib")"; then
    fail "linked with -Bsymbolic: references to exported names bind locally"
  fi
  relocs=$("$READELF" -rW "$lib" | awk '$3 ~ /GLOB_DAT/ { name = $5; sub(/@.*/, "", name); print name }' | sort -u)
  for var in $(table_rows "$table" | awk '$2 == "object" {print $1}'); do
    if echo "$relocs" | grep -qx "$var"; then
      echo "  $var: GOT entry"
    else
      echo "  $var: no GOT entry (bound inside the library)" >&2
      bad=1
    fi
  done
  [ $bad -eq 0 ] || fail "exported variables reached without the GOT"
}

check_client() {
  local exe=$1 mode=$2 type needed copies
  type=$("$READELF" -hW "$exe" | awk '/Type:/ {print $2}')
  needed=$("$READELF" -dW "$exe" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
  copies=$("$READELF" -rW "$exe" | awk '$3 ~ /_COPY$/ { print $5 }' | sort -u)
  echo "$exe: type $type, needs ${needed//$'\n'/ }, copy relocations: ${copies//$'\n'/ }"
  local n
  for n in $needed; do
    [[ $n = lib_VelmoraVAD_v01009.so || $n =~ ^libc\.so(\.[0-9]+)?$ ]] ||
      fail "the client needs $n: it should need the detector and the C library only"
  done
  echo "$needed" | grep -qx lib_VelmoraVAD_v01009.so || fail "the client does not need the detector"
  case "$mode" in
    pie | pie-nocopy)
      [ "$type" = DYN ] || fail "not a position-independent executable"
      grep -q 'FLAGS_1.*PIE' <<<"$("$READELF" -dW "$exe")" || fail "no PIE flag"
      if [ "$mode" = pie-nocopy ] && [ -n "$copies" ]; then
        fail "copy relocations in a PIE client (refused by Android's loader): ${copies//$'\n'/ }"
      fi ;;
    nopie)
      [ "$type" = EXEC ] || fail "not a fixed-address executable"
      local var
      for var in m_VAD_DECISION m_counter m_VAD_ENERGY m_left_tmp VOICE_THR m_VAD_coef1; do
        echo "$copies" | grep -qx "$var" || fail "no copy relocation for $var"
      done ;;
    *) fail "unknown client mode $mode" ;;
  esac
}

# The per-sample code: the loops over samples and what they call. On a
# soft-float target every floating-point operation is a call into the
# run-time library, so none may appear here; floating point belongs to the
# frame decision, called once per completed frame.
check_per_sample() {
  local lib=$1
  "$OBJDUMP" -d -C --no-show-raw-insn "$lib" | awk '
    BEGIN {
      split("Zorva_VOR|VoiceActivityDetectionExe|velmora::filter_section|velmora::accumulate_frames", l, "|")
      for (i in l) per_sample[l[i]] = 1
      frame_call = "Zorva_VOR_VAD_frame"
      bad = 0
    }
    # A symbol without its return type, template arguments, parameters and
    # PLT suffix: "void velmora::accumulate_frames<velmora::LegacyState>(...)"
    # is velmora::accumulate_frames.
    function base(sym) {
      s = sym; sub(/@plt$/, "", s); sub(/^void /, "", s)
      while (gsub(/<[^<>]*>/, "", s)) {}
      sub(/\(.*/, "", s); return s
    }
    /^[0-9a-f]+ <.*>:$/ {
      fn = $0; sub(/^[0-9a-f]+ </, "", fn); sub(/>:$/, "", fn); fn = base(fn)
      pending = ""
      next
    }
    !(fn in per_sample) { next }
    # Any instruction with a symbolic target: calls and branches.
    /\t(bl|blx|b)[a-z]*\t[0-9a-f]+ </ {
      t = $0; sub(/^[^<]*</, "", t); sub(/>[^>]*$/, "", t)
      if (t ~ /\+0x/ || base(t) == fn) {           # a branch inside the function
        if (pending != "") { bad = 1; print "  " fn ": " pending " is not followed by the frame decision" }
        pending = ""; next
      }
      callee = base(t)
      if (callee == frame_call) {
        if (pending != "") print "  " fn ": " pending ", the frame energy handed to " frame_call " (once per frame)"
        pending = ""; calls[fn] = calls[fn] " " callee; next
      }
      if (callee in per_sample) { calls[fn] = calls[fn] " " callee; next }
      if (callee ~ /^__aeabi_(l2d|ul2d|l2f|ul2f|i2d|ui2d)$/ && pending == "") {
        # A conversion allowed only on the straight path into the frame call.
        pending = callee; next
      }
      bad = 1
      print "  " fn ": calls " t " in the per-sample path"
      next
    }
    END {
      for (f in per_sample) {
        if (!(f in calls) && f != "VoiceActivityDetectionExe" && f != "velmora::filter_section")
          ; # leaf functions
        print "  " f " calls:" (f in calls ? calls[f] : " nothing")
      }
      exit bad
    }' || fail "soft-float or other library calls in the per-sample path"
  # The per-sample functions must all be there: the check must not pass
  # because it looked at nothing.
  local f functions
  functions=$("$OBJDUMP" -d -C "$lib" | grep -E '^[0-9a-f]+ <.*>:$')
  for f in '<Zorva_VOR>' '<VoiceActivityDetectionExe>' '<velmora::filter_section(' \
    'velmora::accumulate_frames<velmora::LegacyState>('; do
    grep -qF "$f" <<<"$functions" || fail "function $f not found in $lib"
  done
  echo "no soft-float helper calls in the per-sample path"
}

# The ARM build attributes: ARMv5TE code, no VFP or NEON instructions, and
# floating-point arguments passed in integer registers (soft-float EABI).
check_arm_arch() {
  local file=$1 attrs
  attrs=$("$READELF" -A "$file")
  echo "$attrs" | grep -E 'Tag_(CPU_arch|FP_arch|Advanced_SIMD_arch|ABI_VFP_args|THUMB_ISA_use):' | sed 's/^/  /'
  echo "$attrs" | grep -qE '^ *Tag_CPU_arch: v5TE$' || fail "Tag_CPU_arch is not v5TE"
  if echo "$attrs" | grep -qE 'Tag_(FP_arch|Advanced_SIMD_arch):'; then
    fail "uses a floating-point or SIMD unit"
  fi
  if echo "$attrs" | grep -qE 'Tag_ABI_VFP_args: VFP registers'; then
    fail "passes floating-point arguments in VFP registers (hard-float)"
  fi
  grep -q 'soft-float ABI' <<<"$("$READELF" -hW "$file")" || fail "ELF header does not mark the soft-float ABI"
}

check=$1
shift
case "$check" in
  exports) check_exports "$@" ;;
  needed) check_needed "$@" ;;
  needed-among) check_needed_among "$@" ;;
  undefined) check_undefined "$@" ;;
  soname) check_soname "$@" ;;
  constructors) check_constructors "$@" ;;
  got) check_got "$@" ;;
  client) check_client "$@" ;;
  per-sample) check_per_sample "$@" ;;
  arm-arch) check_arm_arch "$@" ;;
  *) fail "unknown check $check" ;;
esac
