package com.velmora.vad;

/**
 * The native libraries and the facts the C layer owns: every setting's
 * range and default, read from its option table by the option's name
 * ({@code velmora_vad_option}, velmora/options.h), the text of its error
 * codes ({@code velmora_vad_strerror}) and its range texts ({@code
 * velmora_vad_option_range_text}). The Java classes keep none of these
 * themselves.
 */
final class NativeLibrary {
  static {
    // The JNI library needs the instance library, which Android's loader
    // finds only once it is loaded itself.
    load("velmora_vad");
    load("velmora_vad_jni");
  }

  /** The library's code of an argument out of its range ({@code VELMORA_VAD_DECIDER_EINVAL}). */
  static final int EINVAL = invalidArgumentCode();
  /** Its code of a call from inside a decider's own callback ({@code VELMORA_VAD_DECIDER_EBUSY}). */
  static final int EBUSY = busyCode();

  private NativeLibrary() {}

  /** Loads the native libraries (by initialising this class). */
  static void load() {}

  private static void load(String name) {
    try {
      System.loadLibrary(name);
    } catch (UnsatisfiedLinkError e) {
      UnsatisfiedLinkError said = new UnsatisfiedLinkError("com.velmora.vad cannot load lib"
          + name + ".so (" + e.getMessage() + "). It needs libvelmora_vad.so and "
          + "libvelmora_vad_jni.so: on the desktop, set -Djava.library.path to their folder "
          + "(PREFIX/lib after cmake --install; build/src and build/java in a build tree) or "
          + "LD_LIBRARY_PATH before the JVM starts; on Android, depend on the AAR and check that "
          + "the device's ABI is among the app's abiFilters. java.library.path is "
          + System.getProperty("java.library.path"));
      said.initCause(e);
      throw said;
    }
  }

  /** The row of the C option table named {@code name}: its range and its default. */
  static final class Option {
    final String name;
    final double min;
    final double max;
    final double defaultValue;
    final String rangeText;

    private Option(String name) {
      this.name = name;
      rangeText = optionRangeText(name);
      if (rangeText == null) {
        throw new IllegalStateException("the native library has no option " + name
            + ": libvelmora_vad.so is older than this jar");
      }
      min = optionMin(name);
      max = optionMax(name);
      defaultValue = optionDefault(name);
    }

    static Option named(String name) {
      return new Option(name);
    }

    /** "what value is out of range (the C layer's range text)", as the tool says it. */
    String outOfRange(String what, double value) {
      return what + " " + numberText(value) + " is out of range (" + rangeText + ")";
    }
  }

  /** The library's text of a negative code, never null. */
  static String errorText(int code) {
    return strerror(code);
  }

  // Natives (library_jni.cpp). An unknown option name gives NaN or null.

  private static native double optionMin(String name);

  private static native double optionMax(String name);

  private static native double optionDefault(String name);

  private static native String optionRangeText(String name);

  /** A number as the C layer's messages write it ({@code velmora_vad_number_text}). */
  static native String numberText(double value);

  private static native String strerror(int code);

  private static native int invalidArgumentCode();

  private static native int busyCode();

  /** {@code VELMORA_VAD_BLOCK_MAX_SAMPLES}. */
  static native int blockMaxSamples();

  /** {@code velmora_vad_warmup_frames()}. */
  static native int warmupFrames();
}
