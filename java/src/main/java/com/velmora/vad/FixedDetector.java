package com.velmora.vad;

import java.nio.ByteBuffer;

/**
 * One detector of the instance library ({@code velmora/vad.h}) with its
 * settings as given: the decisions of {@code velmora_vad_process}, bit for
 * bit. Its natives (vad_jni.cpp) also answer the library's facts of a rate.
 *
 * <p>Every method holds the object's lock, so a {@link #close()} from
 * another thread waits for a call in progress to return.
 */
final class FixedDetector implements Detector {
  static {
    NativeLibrary.load();
  }

  // The native detector; 0 once closed.
  private long handle;

  FixedDetector(int sampleRate) {
    if (nativeRateFrameSamples(sampleRate) < 0) {
      throw new IllegalArgumentException(Vad.rateMessage(sampleRate));
    }
    handle = nativeNew(sampleRate);
    if (handle == 0) throw new OutOfMemoryError("no memory for a detector");
  }

  @Override
  public synchronized int process(short[] pcm, int offset, int length) {
    long h = open();
    Vad.checkRange(pcm.length, offset, length);
    return nativeProcessShorts(h, pcm, offset, length);
  }

  @Override
  public synchronized int process(byte[] pcm, int offset, int length) {
    long h = open();
    Vad.checkRange(pcm.length, offset, length);
    Vad.checkEven(length);
    return nativeProcessBytes(h, pcm, offset, length);
  }

  @Override
  public synchronized int process(float[] pcm, int offset, int length) {
    long h = open();
    Vad.checkRange(pcm.length, offset, length);
    return nativeProcessFloats(h, pcm, offset, length);
  }

  @Override
  public synchronized int process(ByteBuffer pcm) {
    long h = open();
    int position = pcm.position();
    int length = pcm.limit() - position;
    Vad.checkEven(length);
    if (!pcm.isDirect()) {
      return nativeProcessBytes(h, Vad.arrayOf(pcm), pcm.arrayOffset() + position, length);
    }
    // A negative result: the buffer has no address (the library's null
    // samples with a length).
    int decision = nativeProcessDirect(h, pcm, position, length);
    if (decision < 0) throw new IllegalArgumentException(Vad.NO_ADDRESS);
    return decision;
  }

  @Override
  public synchronized boolean isSpeech() {
    return nativeDecision(open()) == 1;
  }

  @Override
  public synchronized void reset() {
    nativeReset(open());
  }

  @Override
  public synchronized void setAttenuation(int db) {
    if (nativeSetAttenuation(open(), db) != 0) {
      throw new IllegalArgumentException(Vad.ATTENUATION.outOfRange("attenuation", db));
    }
  }

  @Override
  public synchronized void setThreshold(double db) {
    if (nativeSetThreshold(open(), db) != 0) {
      throw new IllegalArgumentException(Vad.THRESHOLD.outOfRange("threshold", db));
    }
  }

  @Override
  public synchronized void setHangover(int frames) {
    if (nativeSetHangover(open(), frames) != 0) {
      throw new IllegalArgumentException(Vad.HANGOVER.outOfRange("hangover", frames));
    }
  }

  @Override
  public synchronized int getAttenuation() {
    return nativeAttenuation(open());
  }

  @Override
  public synchronized double getThreshold() {
    return nativeThreshold(open());
  }

  @Override
  public synchronized int getHangover() {
    return nativeHangover(open());
  }

  @Override
  public synchronized int getSampleRate() {
    return nativeRate(open());
  }

  @Override
  public synchronized int getFrameSamples() {
    return nativeFrameSamples(open());
  }

  @Override
  public synchronized void close() {
    if (handle != 0) {
      long h = handle;
      handle = 0;
      nativeFree(h);
    }
  }

  private long open() {
    if (handle == 0) throw new IllegalStateException("the Vad is closed");
    return handle;
  }

  private static native long nativeNew(int sampleRate);

  private static native void nativeFree(long handle);

  private static native int nativeProcessShorts(long handle, short[] pcm, int offset, int length);

  private static native int nativeProcessBytes(long handle, byte[] pcm, int offset, int length);

  private static native int nativeProcessFloats(long handle, float[] pcm, int offset, int length);

  private static native int nativeProcessDirect(
      long handle, ByteBuffer pcm, int offset, int length);

  private static native int nativeDecision(long handle);

  private static native void nativeReset(long handle);

  private static native int nativeSetAttenuation(long handle, int db);

  private static native int nativeSetThreshold(long handle, double db);

  private static native int nativeSetHangover(long handle, int frames);

  private static native int nativeAttenuation(long handle);

  private static native double nativeThreshold(long handle);

  private static native int nativeHangover(long handle);

  private static native int nativeRate(long handle);

  private static native int nativeFrameSamples(long handle);

  // The library's facts, for Vad's static methods.

  static native String nativeVersion();

  static native int nativeSupportedRate(int index);

  static native int nativeRateFrameSamples(int sampleRate);

  static native double nativeRateThreshold(int sampleRate);

  static native void nativeToPcm16(
      float[] in, int inOffset, short[] out, int outOffset, int length);
}
