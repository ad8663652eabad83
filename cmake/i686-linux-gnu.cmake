# Cross toolchain for 32-bit x86 (Debian's i386 port, i686-linux-gnu), for
# the tests of the x86 Android libraries. The programs run on the x86-64
# build machine itself, with the i386 C library of libc6-i386; the C++
# run-time is linked in statically, since that package has none.
#
# Needs: g++-i686-linux-gnu, libc6-i386 (scripts/test-android.sh installs
# them).

set(CMAKE_SYSTEM_PROCESSOR i686)
set(VELMORA_CROSS_TRIPLE i686-linux-gnu)
# (The link takes the compile flags too: that is where the static C++
# run-time is asked for.)
set(VELMORA_CROSS_FLAGS "-msse2 -mfpmath=sse -static-libstdc++ -static-libgcc")
set(VELMORA_CROSS_EMULATOR "")
include(${CMAKE_CURRENT_LIST_DIR}/cross-linux-gnu.cmake)
