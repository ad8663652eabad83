# Android libraries without the NDK: Debian's clang-14 and lld-14, the C and
# C++ headers of Debian's cross toolchains, and their static libgcc.a for the
# compiler's builtins. Driven by scripts/cross/build-android.sh, which sets:
#
#   VELMORA_ANDROID_ABI       armeabi | armeabi-v7a | arm64-v8a | x86 | x86_64
#   VELMORA_ANDROID_STUB_DIR  folder holding the stub libc.so, libm.so,
#                             libdl.so and liblog.so the libraries link against
#                             (made from tests/abi/android_imports.txt)
#
# Only the detector libraries (and the Java binding's JNI library) are built
# this way; the tests that run these bytes are built by the cross toolchains
# for their glibc targets (scripts/test-android.sh).
#
# What Android's loader needs, and how it is met here:
#   - no crt files, no libstdc++, no libgcc_s: -nostdlib, then the stubs and
#     libgcc.a, its members hidden (--exclude-libs);
#   - DT_HASH beside the GNU hash table (loaders before API 23);
#   - SONAME equal to the file name, no symbol versions (the stubs have none);
#   - RELRO, a non-executable stack, no text relocations (-fPIC, -z text);
#   - LOAD segments aligned to 16 KB on the 64-bit ABIs (16 KB page devices);
#   - no RPATH or RUNPATH (nothing of the build machine in the files).

set(CMAKE_SYSTEM_NAME Linux)
set(VELMORA_ANDROID ON)

set(VELMORA_ANDROID_ABI "" CACHE STRING "Android ABI to build for")
set(VELMORA_ANDROID_STUB_DIR "" CACHE PATH "Folder of the stub libc.so, libm.so, libdl.so, liblog.so")
# Passed on to the compiler checks' own projects.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VELMORA_ANDROID_ABI VELMORA_ANDROID_STUB_DIR)

# ABI: clang target (with its API level), Debian's GNU triple for headers and
# libgcc.a, the code generation flags, the LOAD alignment.
set(_page 4096)
if(VELMORA_ANDROID_ABI STREQUAL "armeabi")
  # ARMv5TE, ARM state, every floating-point operation a soft-float call.
  # The per-sample loops need all the registers the core has: clang, whose
  # Android targets keep a frame pointer, would give one up to it; its loop
  # unroller and its register-pressure scheduling before allocation leave
  # values spilled in the fused filter loop. Without them the library runs
  # as few instructions per sample as GCC's armel build
  # (scripts/measure/count-instructions.sh android).
  set(_target armv5te-none-linux-androideabi16)
  set(_gnu arm-linux-gnueabi)
  set(_flags "-march=armv5te -marm -mfloat-abi=soft -fomit-frame-pointer -fno-unroll-loops")
  string(APPEND _flags " -mllvm -pre-RA-sched=source")
  set(CMAKE_SYSTEM_PROCESSOR armv5te)
elseif(VELMORA_ANDROID_ABI STREQUAL "armeabi-v7a")
  # ARMv7-A, VFPv3-D16, arguments in integer registers (softfp), Thumb-2 as
  # Android builds it; no NEON.
  set(_target armv7a-none-linux-androideabi16)
  set(_gnu arm-linux-gnueabi)
  set(_flags "-march=armv7-a -mfloat-abi=softfp -mfpu=vfpv3-d16 -mthumb")
  set(CMAKE_SYSTEM_PROCESSOR armv7-a)
elseif(VELMORA_ANDROID_ABI STREQUAL "arm64-v8a")
  set(_target aarch64-none-linux-android21)
  set(_gnu aarch64-linux-gnu)
  set(_flags "-march=armv8-a")
  set(_page 16384)
  set(CMAKE_SYSTEM_PROCESSOR aarch64)
elseif(VELMORA_ANDROID_ABI STREQUAL "x86")
  # Android's x86 baseline; double arithmetic in SSE2 registers (no x87
  # excess precision), and the stack realigned where it needs 16 bytes:
  # devices before API 24 do not promise an aligned stack.
  set(_target i686-none-linux-android16)
  set(_gnu i686-linux-gnu)
  set(_flags "-march=i686 -mssse3 -mfpmath=sse -mstackrealign")
  set(CMAKE_SYSTEM_PROCESSOR i686)
elseif(VELMORA_ANDROID_ABI STREQUAL "x86_64")
  set(_target x86_64-none-linux-android21)
  set(_gnu x86_64-linux-gnu)
  set(_flags "-march=x86-64 -msse4.2 -mpopcnt")
  set(_page 16384)
  set(CMAKE_SYSTEM_PROCESSOR x86_64)
else()
  message(FATAL_ERROR "VELMORA_ANDROID_ABI must be armeabi, armeabi-v7a, arm64-v8a, x86 or "
                      "x86_64 (got '${VELMORA_ANDROID_ABI}')")
endif()
if(NOT IS_DIRECTORY "${VELMORA_ANDROID_STUB_DIR}")
  message(FATAL_ERROR "VELMORA_ANDROID_STUB_DIR='${VELMORA_ANDROID_STUB_DIR}' is not a folder")
endif()

# Headers and libgcc.a: the cross toolchain's (the build machine's own for
# x86_64).
if(_gnu STREQUAL "x86_64-linux-gnu")
  set(_c_include /usr/include/${_gnu} /usr/include)
  file(GLOB _gcc_dirs /usr/lib/gcc/${_gnu}/*)
  set(_cxx_root /usr/include/c++)
  set(_cxx_target_root /usr/include/${_gnu}/c++)
else()
  set(_c_include /usr/${_gnu}/include)
  file(GLOB _gcc_dirs /usr/lib/gcc-cross/${_gnu}/*)
  set(_cxx_root /usr/${_gnu}/include/c++)
  set(_cxx_target_root /usr/${_gnu}/include/c++)
endif()
set(_gcc_dir "")
foreach(_dir IN LISTS _gcc_dirs)
  if(EXISTS ${_dir}/libgcc.a)
    set(_gcc_dir ${_dir})
  endif()
endforeach()
if(NOT _gcc_dir)
  message(FATAL_ERROR "no libgcc.a for ${_gnu}: install gcc-${_gnu} (scripts/cross/build-android.sh does)")
endif()
get_filename_component(_gcc_version ${_gcc_dir} NAME)
set(VELMORA_ANDROID_LIBGCC ${_gcc_dir}/libgcc.a)

set(_c_includes "")
foreach(_dir IN LISTS _c_include)
  string(APPEND _c_includes " -isystem ${_dir}")
endforeach()
set(_cxx_includes
    "-nostdinc++ -isystem ${_cxx_root}/${_gcc_version} -isystem ${_cxx_target_root}/${_gcc_version}/${_gnu}")
if(_gnu STREQUAL "x86_64-linux-gnu")
  set(_cxx_includes
      "-nostdinc++ -isystem ${_cxx_root}/${_gcc_version} -isystem ${_cxx_target_root}/${_gcc_version}")
endif()

set(CMAKE_C_COMPILER clang-14)
set(CMAKE_CXX_COMPILER clang++-14)
set(CMAKE_C_COMPILER_TARGET ${_target})
set(CMAKE_CXX_COMPILER_TARGET ${_target})
set(CMAKE_AR llvm-ar-14)
set(CMAKE_RANLIB llvm-ranlib-14)
set(CMAKE_NM llvm-nm-14)
set(CMAKE_OBJDUMP llvm-objdump-14)
set(CMAKE_READELF llvm-readelf-14)
set(CMAKE_STRIP llvm-strip-14)

# No stack protector: the libraries' stack frames hold no buffer that a
# caller's length or data can overrun (blocks are processed in place in the
# caller's memory, the frames' arrays have fixed sizes), so a canary would
# only add a check per call and two imports.
set(_common "${_flags} -fPIC -fno-stack-protector -ffunction-sections -fdata-sections -nostdlibinc")
set(CMAKE_C_FLAGS_INIT "${_common}${_c_includes}")
# (The C++ headers first: <cmath> reaches <math.h> with #include_next.)
set(CMAKE_CXX_FLAGS_INIT "${_common} ${_cxx_includes}${_c_includes}")

set(_link "-Wno-unused-command-line-argument -fuse-ld=lld -nostdlib -L${VELMORA_ANDROID_STUB_DIR} -Wl,--hash-style=both")
string(APPEND _link " -Wl,-z,relro -Wl,-z,now -Wl,-z,noexecstack -Wl,-z,text -Wl,--gc-sections")
string(APPEND _link " -Wl,--build-id=sha1 -Wl,-z,max-page-size=${_page}")
string(APPEND _link " -Wl,--exclude-libs,libgcc.a")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${_link}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${_link}")
# Every link ends with the C library stub and the builtins.
set(CMAKE_C_STANDARD_LIBRARIES "-lc ${VELMORA_ANDROID_LIBGCC}" CACHE STRING "" FORCE)
set(CMAKE_CXX_STANDARD_LIBRARIES "-lc ${VELMORA_ANDROID_LIBGCC}" CACHE STRING "" FORCE)

# No RUNPATH: the libraries are found in the app's library folder, and the
# build's own folders must not end up in the files that ship.
set(CMAKE_SKIP_RPATH ON)

# Only shared libraries are linked for Android here: the compiler checks
# build a static library instead of a program.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

set(CMAKE_FIND_ROOT_PATH /usr/${_gnu})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
