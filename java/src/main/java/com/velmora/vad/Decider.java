package com.velmora.vad;

import java.nio.ByteBuffer;

/**
 * The native decider of velmora/decisions.h under {@link SpeechSegmenter}:
 * its natives (registered by the JNI library) and the meaning of its error
 * codes. Calls return 0 or a decision, or one of the negative codes below.
 */
final class Decider {
  static {
    Vad.loadNativeLibraries();
  }

  private Decider() {}

  // VELMORA_VAD_DECIDER_E*.
  static final int EINVAL = -1;
  static final int EFINISHED = -2;
  static final int ESTARTED = -3;
  static final int EBUSY = -4;
  // processDirect: the buffer has no address.
  static final int ENOADDRESS = -100;

  // Indices of limit. (No native is called while this class initialises:
  // JNI_OnLoad's FindClass may be what initialises it, before the natives
  // are registered.)
  static final int LIMIT_SEGMENT_RULE_MAX_MS = 0;
  static final int LIMIT_BLOCK_MAX_SAMPLES = 1;

  /**
   * Returns code when it is not an error; otherwise throws: invalid (the
   * message of an out-of-range argument) for EINVAL, IllegalStateException
   * for the others.
   */
  static int check(int code, String invalid) {
    if (code >= 0) return code;
    switch (code) {
      case EINVAL:
        throw new IllegalArgumentException(invalid);
      case EFINISHED:
        throw new IllegalStateException("the stream is finished: reset() starts a new one");
      case ESTARTED:
        throw new IllegalStateException("only before the stream's first samples: " + invalid);
      case EBUSY:
        throw new IllegalStateException("called from inside the segmenter's own listener");
      case ENOADDRESS:
        throw new IllegalArgumentException("this virtual machine gives no address for the buffer");
      default:
        throw new IllegalStateException("decider error " + code);
    }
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

  static native double limit(int which);
}
