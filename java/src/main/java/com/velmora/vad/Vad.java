package com.velmora.vad;

import java.nio.ByteBuffer;

/**
 * One voice activity detector for one audio stream, over the native instance
 * library ({@code libvelmora_vad}). Blocks of any length, at any of the
 * supported rates, go in as they arrive (frames run across blocks); each call
 * returns the latest decision, 1 (voice) or 0 (no voice), exactly as the C
 * function {@code velmora_vad_process} returns it for the same samples.
 *
 * <pre>{@code
 * try (Vad vad = new Vad(16000)) {
 *     short[] block = new short[320];                 // 20 ms
 *     while (record.read(block, 0, block.length) > 0) {
 *         if (vad.process(block) == 1) onVoice();
 *     }
 * }
 * }</pre>
 *
 * <p>The samples can come in every form {@code AudioRecord.read} fills: a
 * {@code short[]}, a {@code byte[]} of 16-bit little-endian samples, a
 * {@code float[]} of samples in full scale +-1.0 (converted as the
 * {@code velmora-vad} tool converts float audio: times 32768, rounded to
 * nearest with ties to even, clipped to 16 bits, NaN as 0), or a direct
 * {@link ByteBuffer} of 16-bit little-endian samples. No call on a block
 * allocates memory: a {@code short[]} is read in place, the other forms are
 * converted through a buffer the detector got when it was made.
 *
 * <p>Threads: a {@code Vad} is not thread-safe. Use one per stream and
 * serialise the calls on it (including {@link #close()}); different
 * {@code Vad} objects may be used on different threads at the same time.
 *
 * <p>Errors: settings outside their range throw
 * {@link IllegalArgumentException} naming the range, offsets and lengths
 * outside the array or buffer throw {@link IndexOutOfBoundsException}, and
 * every call after {@link #close()} throws {@link IllegalStateException}
 * (a second {@code close()} does nothing).
 */
public final class Vad implements AutoCloseable {
  static {
    // The JNI library needs the instance library, which Android's loader
    // finds only once it is loaded itself.
    System.loadLibrary("velmora_vad");
    System.loadLibrary("velmora_vad_jni");
  }

  // Indices of nativeLimit.
  private static final int LIMIT_ATTENUATION_MIN = 0;
  private static final int LIMIT_ATTENUATION_MAX = 1;
  private static final int LIMIT_THRESHOLD_MIN = 2;
  private static final int LIMIT_THRESHOLD_MAX = 3;
  private static final int LIMIT_HANGOVER_MAX = 4;
  private static final int LIMIT_WARMUP_FRAMES = 5;

  /** Lowest attenuation in dB ({@code VELMORA_VAD_ATTENUATION_MIN_DB}). */
  public static final int ATTENUATION_MIN_DB = (int) nativeLimit(LIMIT_ATTENUATION_MIN);
  /** Highest attenuation in dB ({@code VELMORA_VAD_ATTENUATION_MAX_DB}). */
  public static final int ATTENUATION_MAX_DB = (int) nativeLimit(LIMIT_ATTENUATION_MAX);
  /** Lowest threshold in dB ({@code VELMORA_VAD_THRESHOLD_MIN_DB}). */
  public static final double THRESHOLD_MIN_DB = nativeLimit(LIMIT_THRESHOLD_MIN);
  /** Highest threshold in dB ({@code VELMORA_VAD_THRESHOLD_MAX_DB}). */
  public static final double THRESHOLD_MAX_DB = nativeLimit(LIMIT_THRESHOLD_MAX);
  /** Longest hangover in frames ({@code VELMORA_VAD_HANGOVER_MAX_FRAMES}); the shortest is 0. */
  public static final int HANGOVER_MAX_FRAMES = (int) nativeLimit(LIMIT_HANGOVER_MAX);
  /** Frames decided as voice by the warm-up after construction or {@link #reset()}. */
  public static final int WARMUP_FRAMES = (int) nativeLimit(LIMIT_WARMUP_FRAMES);

  private static final int[] SUPPORTED_RATES = supportedRatesFromLibrary();

  // The native detector; 0 once closed, and always 0 with automatic settings.
  private long handle;
  // With automatic settings: the decision layer that decides instead.
  private final SpeechSegmenter decided;

  /**
   * A detector at {@code sampleRate} Hz, configured as the C library's
   * {@code velmora_vad_new} configures it (36 dB attenuation, the rate's
   * threshold, a hangover of 45 frames).
   *
   * @throws IllegalArgumentException for a rate that is not one of {@link #supportedRates()}
   * @throws OutOfMemoryError when the native detector cannot be allocated
   */
  public Vad(int sampleRate) {
    this(sampleRate, null, 0);
  }

  /**
   * A detector at {@code sampleRate} Hz, with automatic settings when
   * {@code auto} is true (as {@code Vad(rate, auto=True)} in Python): this is
   * {@code new Vad(sampleRate, new VadOptions().auto(true))}. With {@code
   * auto} false this is {@link #Vad(int)}.
   *
   * @throws IllegalArgumentException for a rate that is not one of {@link #supportedRates()}
   */
  public Vad(int sampleRate, boolean auto) {
    this(sampleRate, auto ? new VadOptions().auto(true) : null, 0);
  }

  /**
   * A detector at {@code sampleRate} Hz deciding through the C library's
   * decision layer (velmora/decisions.h) with {@code options}: one decision
   * per block (20 ms unless {@link VadOptions#blockSamples(int)} says
   * otherwise) cut from the stream's first sample, and {@code process}
   * returns that of the latest complete block (after warm-up removal when
   * {@link VadOptions#noWarmup(boolean)} is on). With {@link
   * VadOptions#auto(boolean)} the attenuation, threshold and hangover not
   * given are chosen from the levels measured on the stream, and chosen
   * again as the background changes, exactly as {@code velmora-vad --auto -}
   * does on standard input. The segment rules of the options shape only
   * segments, which {@link SpeechSegmenter} reports.
   *
   * @throws IllegalArgumentException for an unsupported rate or an option out of its range,
   *     naming the valid values
   * @throws NullPointerException when {@code options} is null
   */
  public Vad(int sampleRate, VadOptions options) {
    this(sampleRate, nonNull(options), 0);
  }

  // options null: the instance library itself; otherwise the decision layer.
  private Vad(int sampleRate, VadOptions options, int unused) {
    if (nativeRateFrameSamples(sampleRate) < 0) {
      throw new IllegalArgumentException(rateMessage(sampleRate));
    }
    if (options != null) {
      decided = new SpeechSegmenter(sampleRate, options, null, "Vad");
      return;
    }
    decided = null;
    handle = nativeNew(sampleRate);
    if (handle == 0) throw new OutOfMemoryError("no memory for a detector");
  }

  private static VadOptions nonNull(VadOptions options) {
    if (options == null) throw new NullPointerException("options");
    return options;
  }

  /** The library's version, "MAJOR.MINOR.PATCH". */
  public static String version() {
    return nativeVersion();
  }

  /** The supported sampling rates in Hz, ascending (a new array each call). */
  public static int[] supportedRates() {
    return SUPPORTED_RATES.clone();
  }

  /**
   * The frame size in samples at {@code sampleRate}.
   *
   * @throws IllegalArgumentException for an unsupported rate
   */
  public static int frameSamples(int sampleRate) {
    int n = nativeRateFrameSamples(sampleRate);
    if (n < 0) throw new IllegalArgumentException(rateMessage(sampleRate));
    return n;
  }

  /**
   * The default threshold in dB at {@code sampleRate}.
   *
   * @throws IllegalArgumentException for an unsupported rate
   */
  public static double defaultThreshold(int sampleRate) {
    frameSamples(sampleRate);
    return nativeRateThreshold(sampleRate);
  }

  /**
   * Converts {@code length} float samples in full scale +-1.0 to 16 bits as
   * {@link #process(float[], int, int)} does: times 32768, rounded to nearest
   * with ties to even, clipped to the 16-bit range, NaN as 0.
   *
   * @throws IndexOutOfBoundsException when a range lies outside its array
   */
  public static void toPcm16(float[] in, int inOffset, short[] out, int outOffset, int length) {
    checkRange(in.length, inOffset, length);
    checkRange(out.length, outOffset, length);
    nativeToPcm16(in, inOffset, out, outOffset, length);
  }

  // ------------------------------------------------------------------
  // Processing

  /** Processes all of {@code pcm}; returns the latest decision, 1 or 0. */
  public int process(short[] pcm) {
    return process(pcm, 0, pcm.length);
  }

  /**
   * Processes {@code length} samples of {@code pcm} from {@code offset}
   * (0 samples: the latest decision, nothing processed); returns the latest
   * decision, 1 or 0.
   *
   * @throws IndexOutOfBoundsException when the range lies outside the array
   */
  public int process(short[] pcm, int offset, int length) {
    if (decided != null) return decided.process(pcm, offset, length);
    long h = open();
    checkRange(pcm.length, offset, length);
    return nativeProcessShorts(h, pcm, offset, length);
  }

  /** Processes all of {@code pcm}, 16-bit little-endian samples. */
  public int process(byte[] pcm) {
    return process(pcm, 0, pcm.length);
  }

  /**
   * Processes {@code length} bytes of {@code pcm} from {@code offset}:
   * {@code length / 2} 16-bit little-endian samples, at any offset.
   *
   * @throws IllegalArgumentException for an odd length
   * @throws IndexOutOfBoundsException when the range lies outside the array
   */
  public int process(byte[] pcm, int offset, int length) {
    if (decided != null) return decided.process(pcm, offset, length);
    long h = open();
    checkRange(pcm.length, offset, length);
    checkEven(length);
    return nativeProcessBytes(h, pcm, offset, length);
  }

  /** Processes all of {@code pcm}, samples in full scale +-1.0. */
  public int process(float[] pcm) {
    return process(pcm, 0, pcm.length);
  }

  /**
   * Processes {@code length} samples of {@code pcm} from {@code offset},
   * samples in full scale +-1.0, converted to 16 bits as the tool converts
   * float audio (see the class comment).
   *
   * @throws IndexOutOfBoundsException when the range lies outside the array
   */
  public int process(float[] pcm, int offset, int length) {
    if (decided != null) return decided.process(pcm, offset, length);
    long h = open();
    checkRange(pcm.length, offset, length);
    return nativeProcessFloats(h, pcm, offset, length);
  }

  /**
   * Processes the bytes of {@code pcm} from its position to its limit, as
   * 16-bit little-endian samples whatever the buffer's byte order; the
   * position is left where it is (as {@code AudioRecord.read} leaves it). A
   * direct buffer is read in place; a buffer backed by an accessible array
   * is read through that array.
   *
   * @throws IllegalArgumentException for an odd number of bytes, or a buffer
   *     that is neither direct nor backed by an accessible array
   */
  public int process(ByteBuffer pcm) {
    if (decided != null) return decided.process(pcm);
    long h = open();
    int position = pcm.position();
    int length = pcm.limit() - position;
    checkEven(length);
    if (!pcm.isDirect()) {
      if (!pcm.hasArray()) {
        throw new IllegalArgumentException(
            "the buffer must be direct or backed by an accessible array");
      }
      return nativeProcessBytes(h, pcm.array(), pcm.arrayOffset() + position, length);
    }
    int decision = nativeProcessDirect(h, pcm, position, length);
    if (decision < 0) {
      throw new IllegalArgumentException("this virtual machine gives no address for the buffer");
    }
    return decision;
  }

  /** Whether the latest decision is voice. */
  public boolean isSpeech() {
    if (decided != null) return decided.isSpeech();
    return nativeDecision(open()) == 1;
  }

  /**
   * Back to the state right after construction, keeping the rate and every
   * setting: the warm-up starts again and the latest decision is voice.
   */
  public void reset() {
    if (decided != null) {
      decided.reset();
      return;
    }
    nativeReset(open());
  }

  // ------------------------------------------------------------------
  // Settings

  /**
   * Attenuation in dB, the input-sensitivity setting: a smaller value makes
   * quiet input count more; 0 selects the bypass (every block is voice).
   *
   * @throws IllegalArgumentException outside {@link #ATTENUATION_MIN_DB} to {@link
   *     #ATTENUATION_MAX_DB}
   */
  public void setAttenuation(int db) {
    if (decided != null) {
      decided.setAttenuation(db);
      return;
    }
    if (nativeSetAttenuation(open(), db) != 0) {
      throw new IllegalArgumentException(attenuationMessage(db));
    }
  }

  /**
   * Decision threshold in dB; the detector compares with it truncated toward
   * zero (-9.5 acts as -9).
   *
   * @throws IllegalArgumentException for a value that is not finite or lies outside {@link
   *     #THRESHOLD_MIN_DB} to {@link #THRESHOLD_MAX_DB}
   */
  public void setThreshold(double db) {
    if (decided != null) {
      decided.setThreshold(db);
      return;
    }
    if (nativeSetThreshold(open(), db) != 0) {
      throw new IllegalArgumentException(thresholdMessage(db));
    }
  }

  /**
   * Hangover in frames: frames at or below the threshold still decided as
   * voice after one above it.
   *
   * @throws IllegalArgumentException outside 0 to {@link #HANGOVER_MAX_FRAMES}
   */
  public void setHangover(int frames) {
    if (decided != null) {
      decided.setHangover(frames);
      return;
    }
    if (nativeSetHangover(open(), frames) != 0) {
      throw new IllegalArgumentException(hangoverMessage(frames));
    }
  }

  /** The attenuation in dB. */
  public int getAttenuation() {
    if (decided != null) return decided.getAttenuation();
    return nativeAttenuation(open());
  }

  /** The threshold in dB as set (before truncation). */
  public double getThreshold() {
    if (decided != null) return decided.getThreshold();
    return nativeThreshold(open());
  }

  /** The hangover in frames. */
  public int getHangover() {
    if (decided != null) return decided.getHangover();
    return nativeHangover(open());
  }

  /** The sampling rate in Hz. */
  public int getSampleRate() {
    if (decided != null) return decided.getSampleRate();
    return nativeRate(open());
  }

  /** The frame size in samples at this detector's rate. */
  public int getFrameSamples() {
    if (decided != null) return decided.getFrameSamples();
    return nativeFrameSamples(open());
  }

  /** Releases the native detector; later calls throw, a second close does nothing. */
  @Override
  public void close() {
    if (decided != null) decided.close();
    if (handle != 0) {
      long h = handle;
      handle = 0;
      nativeFree(h);
    }
  }

  // ------------------------------------------------------------------

  /** Loads the native libraries (by initialising this class). */
  static void loadNativeLibraries() {}

  static int frameSamplesOrNegative(int sampleRate) {
    return nativeRateFrameSamples(sampleRate);
  }

  static String rateMessage(int sampleRate) {
    return "sample rate " + sampleRate + " Hz is not supported: use one of " + ratesText();
  }

  static String attenuationMessage(int db) {
    return "attenuation must be from " + ATTENUATION_MIN_DB + " to " + ATTENUATION_MAX_DB
        + " dB, not " + db;
  }

  static String thresholdMessage(double db) {
    return "threshold must be finite, from " + THRESHOLD_MIN_DB + " to " + THRESHOLD_MAX_DB
        + " dB, not " + db;
  }

  static String hangoverMessage(int frames) {
    return "hangover must be from 0 to " + HANGOVER_MAX_FRAMES + " frames, not " + frames;
  }

  private long open() {
    if (handle == 0) throw new IllegalStateException("the Vad is closed");
    return handle;
  }

  static void checkRange(int size, int offset, int length) {
    if (offset < 0 || length < 0 || offset > size - length) {
      throw new IndexOutOfBoundsException("offset " + offset + " and length " + length
          + " lie outside an array of " + size);
    }
  }

  static void checkEven(int bytes) {
    if ((bytes & 1) != 0) {
      throw new IllegalArgumentException(
          "16-bit samples need an even number of bytes, not " + bytes);
    }
  }

  private static int[] supportedRatesFromLibrary() {
    int n = 0;
    while (nativeSupportedRate(n) != 0) ++n;
    int[] rates = new int[n];
    for (int i = 0; i < n; ++i) rates[i] = nativeSupportedRate(i);
    return rates;
  }

  private static String ratesText() {
    StringBuilder s = new StringBuilder();
    for (int i = 0; i < SUPPORTED_RATES.length; ++i) {
      if (i > 0) s.append(i + 1 == SUPPORTED_RATES.length ? " or " : ", ");
      s.append(SUPPORTED_RATES[i]);
    }
    return s.append(" Hz").toString();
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

  private static native String nativeVersion();

  private static native int nativeSupportedRate(int index);

  private static native int nativeRateFrameSamples(int sampleRate);

  private static native double nativeRateThreshold(int sampleRate);

  private static native double nativeLimit(int which);

  private static native void nativeToPcm16(
      float[] in, int inOffset, short[] out, int outOffset, int length);
}
