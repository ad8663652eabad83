package com.velmora.vad;

import java.nio.ByteBuffer;

/**
 * The native decider of velmora/decisions.h under {@link SpeechSegmenter}:
 * its natives (registered by the JNI library) and what its error codes
 * throw. Calls return 0 or a decision, or one of the library's negative
 * codes.
 */
final class Decider {
  static {
    NativeLibrary.load();
  }

  private Decider() {}

  /**
   * Returns code when it is not an error; otherwise throws: for the
   * library's invalid argument, IllegalArgumentException with invalid (the
   * caller's message naming the value and its range) or, when that is
   * empty, the library's text; for every other code IllegalStateException
   * with the library's text of it ({@code velmora_vad_strerror}).
   */
  static int check(int code, String invalid) {
    if (code >= 0) return code;
    if (code == NativeLibrary.EINVAL) {
      throw new IllegalArgumentException(
          invalid.isEmpty() ? NativeLibrary.errorText(code) : invalid);
    }
    throw new IllegalStateException(NativeLibrary.errorText(code));
  }

  static native long create(int sampleRate);

  static native void destroy(long handle);

  static native int processShorts(
      long handle, SpeechListener listener, short[] pcm, int offset, int length);

  static native int measureShorts(long handle, short[] pcm, int offset, int length);

  static native int processBytes(
      long handle, SpeechListener listener, byte[] pcm, int offset, int length);

  static native int processFloats(
      long handle, SpeechListener listener, float[] pcm, int offset, int length);

  static native int processDirect(
      long handle, SpeechListener listener, ByteBuffer pcm, int offset, int length);

  static native long finish(long handle, SpeechListener listener);

  static native int decision(long handle);

  static native int reset(long handle);

  static native int setAuto(long handle, boolean on);

  static native int setBlockSamples(long handle, int samples);

  static native int setSegmentRules(
      long handle, double minSpeechMs, double minSilenceMs, double padMs);

  static native int setMaxSpeech(long handle, double maxSpeechMs);

  static native int setMode(long handle, int mode);

  static native int setWarmupRemoval(long handle, boolean on);

  static native int setAttenuation(long handle, int db);

  static native int setThreshold(long handle, double db);

  static native int setHangover(long handle, int frames);

  static native int attenuation(long handle);

  static native double threshold(long handle);

  static native int hangover(long handle);

  static native int rate(long handle);

  static native int frameSamples(long handle);

  static native int blockSamples(long handle);

  static native long position(long handle);
}
