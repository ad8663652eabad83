# Android NDK cross build of the library (presets android-armeabi and
# android-armeabi-v7a). Not exercised on this project's machines: no NDK is
# installed there.
#
# Finds the NDK through the first of ANDROID_NDK (cache or environment),
# ANDROID_NDK_HOME and ANDROID_NDK_ROOT, and hands over to the NDK's own
# toolchain file; ANDROID_ABI, ANDROID_PLATFORM, ANDROID_ARM_MODE and
# ANDROID_STL are the NDK's variables.
#
# armeabi (ARMv5TE, soft-float) was dropped after NDK r16b: build it with r16b
# or older. armeabi-v7a builds with any NDK.
#
# The library needs no C++ runtime, hence ANDROID_STL=none in the presets; the
# tests (GoogleTest) are not built for Android.

if(NOT ANDROID_NDK)
  foreach(var ANDROID_NDK ANDROID_NDK_HOME ANDROID_NDK_ROOT)
    if(DEFINED ENV{${var}} AND NOT "$ENV{${var}}" STREQUAL "")
      set(ANDROID_NDK "$ENV{${var}}")
      break()
    endif()
  endforeach()
endif()
if(NOT ANDROID_NDK OR NOT EXISTS "${ANDROID_NDK}/build/cmake/android.toolchain.cmake")
  message(FATAL_ERROR
    "Android NDK not found (ANDROID_NDK='${ANDROID_NDK}'). Point ANDROID_NDK at the NDK, e.g.\n"
    "  ANDROID_NDK=/opt/android-ndk-r16b cmake --preset android-armeabi")
endif()
set(ANDROID_NDK "${ANDROID_NDK}" CACHE PATH "Android NDK root")

include("${ANDROID_NDK}/build/cmake/android.toolchain.cmake")
