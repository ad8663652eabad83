#!/usr/bin/env bash
# Installs the build tree into an empty prefix and builds the clients of
# examples/ against the installed files alone: through the CMake package
# (find_package(VelmoraVAD CONFIG): the legacy and the two-stream client, each
# as C and as C++) and through pkg-config (velmora-vad.pc and
# velmora-vad-stream.pc). Every client must run and pass its checks.
#
#   check_package.sh BUILD_DIR WORK_DIR SOURCE_DIR
#
# Environment: CMAKE (the cmake to use), CC and CFLAGS (the target's C
# compiler and its flags), CXX (its C++ compiler), TOOLCHAIN_FILE (cross
# builds), EMULATOR (runs a target program; empty when native), VERSION (the
# project's version).
set -euo pipefail

build_dir=$1
work=$2
source_dir=$3
CMAKE=${CMAKE:-cmake}
CC=${CC:-cc}
CXX=${CXX:-c++}
CFLAGS=${CFLAGS:-}
TOOLCHAIN_FILE=${TOOLCHAIN_FILE:-}
VERSION=${VERSION:?the project version}
read -r -a emulator <<<"${EMULATOR:-}"

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

prefix=$work/prefix
rm -rf "$work"
mkdir -p "$work"

echo "== cmake --install into $prefix"
"$CMAKE" --install "$build_dir" --prefix "$prefix" >"$work/install.log" || {
  cat "$work/install.log" >&2
  fail "cmake --install failed"
}

# What an installed package consists of.
find_one() {
  local found
  found=$(cd "$prefix" && find . -path "$1" | sed 's@^\./@@')
  [ "$(echo "$found" | grep -c .)" -eq 1 ] || fail "expected one installed file matching $1, found: ${found:-none}"
  echo "$found"
}
lib=$(find_one './lib*/lib_VelmoraVAD_v01009.so')
header=$(find_one './include/velmora_vad.h')
config=$(find_one './lib*/cmake/VelmoraVAD/VelmoraVADConfig.cmake')
pcfile=$(find_one './lib*/pkgconfig/velmora-vad.pc')
stream_lib=$(find_one './lib*/libvelmora_vad.so.1')
stream_header=$(find_one './include/velmora/vad.h')
find_one './lib*/libvelmora_vad.a' >/dev/null
find_one './lib*/pkgconfig/velmora-vad-stream.pc' >/dev/null
license=$(find_one './share/doc/velmora-vad/LICENSE')
echo "installed: $lib $header $config $pcfile $stream_lib $stream_header $license"
cmp -s "$prefix/$stream_header" "$source_dir/include/velmora/vad.h" || fail "installed velmora/vad.h differs"
decisions_header=$(find_one './include/velmora/decisions.h')
cmp -s "$prefix/$decisions_header" "$source_dir/include/velmora/decisions.h" ||
  fail "installed velmora/decisions.h differs"
cmp -s "$prefix/$header" "$source_dir/include/velmora_vad.h" || fail "installed header differs from include/velmora_vad.h"
cmp -s "$prefix/$license" "$source_dir/LICENSE" || fail "installed $license differs from LICENSE"
[ -L "$prefix/$lib" ] && fail "$lib is a symbolic link: the file itself carries the SONAME name"
libdir=$(dirname "$prefix/$lib")

run() {
  echo "== run $*"
  "${emulator[@]}" "$@"
}

echo "== client through find_package(VelmoraVAD CONFIG)"
cmake_args=(-S "$source_dir/examples" -B "$work/cmake-client" -DCMAKE_PREFIX_PATH="$prefix"
            -DCMAKE_C_COMPILER="$CC" -DCMAKE_CXX_COMPILER="$CXX" -DCMAKE_BUILD_TYPE=Release)
if [ -n "$TOOLCHAIN_FILE" ]; then
  # A cross build looks for packages in the target root only; the test
  # prefix is outside it.
  cmake_args+=(-DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN_FILE" -DCMAKE_FIND_ROOT_PATH_MODE_PACKAGE=BOTH)
fi
"$CMAKE" "${cmake_args[@]}" >"$work/cmake-client.log" 2>&1 || {
  cat "$work/cmake-client.log" >&2
  fail "configuring the client against the CMake package failed"
}
"$CMAKE" --build "$work/cmake-client" >>"$work/cmake-client.log" 2>&1 || {
  cat "$work/cmake-client.log" >&2
  fail "building the client against the CMake package failed"
}
for client in vad_client vad_client_cxx two_streams two_streams_cxx segments segments_cxx; do
  run "$work/cmake-client/$client" >"$work/$client.out" || { cat "$work/$client.out"; fail "$client failed"; }
done
grep -q 'stream 1: voice 3.50-5.14 s' "$work/two_streams.out" || fail "two_streams printed: $(cat "$work/two_streams.out")"
grep -q 'voice 12.97-14.09 s' "$work/segments.out" || fail "segments printed: $(cat "$work/segments.out")"

echo "== client through pkg-config"
command -v pkg-config >/dev/null || fail "pkg-config is not installed (apt-get install -y pkg-config)"
export PKG_CONFIG_LIBDIR=$prefix/${pcfile%/*}  # this package only
unset PKG_CONFIG_PATH
version=$(pkg-config --modversion velmora-vad)
echo "velmora-vad $version: cflags $(pkg-config --cflags velmora-vad), libs $(pkg-config --libs velmora-vad)"
[ "$version" = "$VERSION" ] || fail "pkg-config reports version $version, the project's is $VERSION"
mkdir -p "$work/pc-client"
read -r -a pc_flags <<<"$(pkg-config --cflags --libs velmora-vad)"
read -r -a c_flags <<<"$CFLAGS"
"$CC" "${c_flags[@]}" -std=c99 -pedantic-errors -Wall -Wextra -Werror -fPIE -pie \
  "$source_dir/examples/vad_client.c" "${pc_flags[@]}" -Wl,-rpath,"$libdir" \
  -o "$work/pc-client/vad_client" || fail "building the client with pkg-config's flags failed"
run "$work/pc-client/vad_client"
read -r -a pc_flags <<<"$(pkg-config --cflags --libs velmora-vad-stream)"
"$CC" "${c_flags[@]}" -std=c99 -pedantic-errors -Wall -Wextra -Werror \
  "$source_dir/examples/two_streams.c" "${pc_flags[@]}" -lm -Wl,-rpath,"$libdir" \
  -o "$work/pc-client/two_streams" || fail "building two_streams with pkg-config's flags failed"
run "$work/pc-client/two_streams"

echo "every client built against the installed package and passed"
