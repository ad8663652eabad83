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
 * <p>Threads: use one {@code Vad} per stream. Its calls hold the object's
 * lock, so calls from several threads are serialised (the decisions then
 * follow the order the calls took), and a {@link #close()} from another
 * thread waits for a call in progress to return; different {@code Vad}
 * objects share nothing and run on different threads at the same time.
 *
 * <p>Errors: settings outside their range throw
 * {@link IllegalArgumentException} with the C layer's range text, offsets and lengths
 * outside the array or buffer throw {@link IndexOutOfBoundsException}, and
 * every call after {@link #close()} throws {@link IllegalStateException}
 * (a second {@code close()} does nothing).
 */
public final class Vad implements AutoCloseable {
  static {
    NativeLibrary.load();
  }

  // The rows of the C option table these settings are checked against.
  static final NativeLibrary.Option ATTENUATION = NativeLibrary.Option.named("attenuation_db");
  static final NativeLibrary.Option THRESHOLD = NativeLibrary.Option.named("threshold_db");
  static final NativeLibrary.Option HANGOVER = NativeLibrary.Option.named("hangover_frames");

  /** Lowest attenuation in dB (the option table's {@code attenuation_db}). */
  public static final int ATTENUATION_MIN_DB = (int) ATTENUATION.min;
  /** Highest attenuation in dB (the option table's {@code attenuation_db}). */
  public static final int ATTENUATION_MAX_DB = (int) ATTENUATION.max;
  /** Lowest threshold in dB (the option table's {@code threshold_db}). */
  public static final double THRESHOLD_MIN_DB = THRESHOLD.min;
  /** Highest threshold in dB (the option table's {@code threshold_db}). */
  public static final double THRESHOLD_MAX_DB = THRESHOLD.max;
  /** Longest hangover in frames (the option table's {@code hangover_frames}); the shortest is 0. */
  public static final int HANGOVER_MAX_FRAMES = (int) HANGOVER.max;
  /** Frames decided as voice by the warm-up after construction or {@link #reset()}. */
  public static final int WARMUP_FRAMES = NativeLibrary.warmupFrames();

  static final String NO_ADDRESS = "this virtual machine gives no address for the buffer";

  private static final int[] SUPPORTED_RATES = supportedRatesFromLibrary();

  // The instance library's detector, or the decision layer with options.
  private final Detector detector;

  /**
   * A detector at {@code sampleRate} Hz, configured as the C library's
   * {@code velmora_vad_new} configures it (36 dB attenuation, the rate's
   * threshold, a hangover of 45 frames): the device's fixed settings, whose
   * decisions are bit for bit those of {@code velmora_vad_process}.
   *
   * @throws IllegalArgumentException for a rate that is not one of {@link #supportedRates()}
   * @throws OutOfMemoryError when the native detector cannot be allocated
   */
  public Vad(int sampleRate) {
    this(new FixedDetector(sampleRate));
  }

  /**
   * A detector at {@code sampleRate} Hz, with automatic settings when
   * {@code auto} is true (as {@code Vad(rate, auto=True)} in Python): this is
   * {@code new Vad(sampleRate, new VadOptions())}. With {@code auto} false
   * this is {@link #Vad(int)}.
   *
   * @throws IllegalArgumentException for a rate that is not one of {@link #supportedRates()}
   */
  public Vad(int sampleRate, boolean auto) {
    this(auto ? new SpeechSegmenter(sampleRate, new VadOptions().auto(true), null, "Vad")
        : new FixedDetector(sampleRate));
  }

  /**
   * A detector at {@code sampleRate} Hz deciding through the C library's
   * decision layer (velmora/decisions.h) with {@code options}: one decision
   * per block (20 ms unless {@link VadOptions#blockSamples(int)} says
   * otherwise) cut from the stream's first sample, and {@code process}
   * returns that of the latest complete block (after warm-up removal when
   * on). Unless {@link VadOptions#auto(boolean)} turns them off, the
   * attenuation, threshold and hangover not given are chosen from the levels
   * measured on the stream, and chosen again as the background changes,
   * exactly as {@code velmora-vad --auto -} does on standard input. The
   * segment rules of the options shape only segments, which {@link
   * SpeechSegmenter} reports.
   *
   * @throws IllegalArgumentException for an unsupported rate or an option out of its range,
   *     naming the valid values
   * @throws NullPointerException when {@code options} is null
   */
  public Vad(int sampleRate, VadOptions options) {
    this(new SpeechSegmenter(sampleRate, nonNull(options), null, "Vad"));
  }

  private Vad(Detector detector) {
    this.detector = detector;
  }

  private static VadOptions nonNull(VadOptions options) {
    if (options == null) throw new NullPointerException("options");
    return options;
  }

  /** The library's version, "MAJOR.MINOR.PATCH". */
  public static String version() {
    return FixedDetector.nativeVersion();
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
    int n = FixedDetector.nativeRateFrameSamples(sampleRate);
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
    return FixedDetector.nativeRateThreshold(sampleRate);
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
    FixedDetector.nativeToPcm16(in, inOffset, out, outOffset, length);
  }

  // ------------------------------------------------------------------
  // Processing

  /** Processes all of {@code pcm}; returns the latest decision, 1 or 0. */
  public int process(short[] pcm) {
    return detector.process(pcm, 0, pcm.length);
  }

  /**
   * Processes {@code length} samples of {@code pcm} from {@code offset}
   * (0 samples: the latest decision, nothing processed); returns the latest
   * decision, 1 or 0.
   *
   * @throws IndexOutOfBoundsException when the range lies outside the array
   */
  public int process(short[] pcm, int offset, int length) {
    return detector.process(pcm, offset, length);
  }

  /** Processes all of {@code pcm}, 16-bit little-endian samples. */
  public int process(byte[] pcm) {
    return detector.process(pcm, 0, pcm.length);
  }

  /**
   * Processes {@code length} bytes of {@code pcm} from {@code offset}:
   * {@code length / 2} 16-bit little-endian samples, at any offset.
   *
   * @throws IllegalArgumentException for an odd length
   * @throws IndexOutOfBoundsException when the range lies outside the array
   */
  public int process(byte[] pcm, int offset, int length) {
    return detector.process(pcm, offset, length);
  }

  /** Processes all of {@code pcm}, samples in full scale +-1.0. */
  public int process(float[] pcm) {
    return detector.process(pcm, 0, pcm.length);
  }

  /**
   * Processes {@code length} samples of {@code pcm} from {@code offset},
   * samples in full scale +-1.0, converted to 16 bits as the tool converts
   * float audio (see the class comment).
   *
   * @throws IndexOutOfBoundsException when the range lies outside the array
   */
  public int process(float[] pcm, int offset, int length) {
    return detector.process(pcm, offset, length);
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
    return detector.process(pcm);
  }

  /** Whether the latest decision is voice. */
  public boolean isSpeech() {
    return detector.isSpeech();
  }

  /**
   * Back to the state right after construction, keeping the rate and every
   * setting: the warm-up starts again and the latest decision is voice.
   */
  public void reset() {
    detector.reset();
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
    detector.setAttenuation(db);
  }

  /**
   * Decision threshold in dB; the detector compares with it truncated toward
   * zero (-9.5 acts as -9).
   *
   * @throws IllegalArgumentException for a value that is not finite or lies outside {@link
   *     #THRESHOLD_MIN_DB} to {@link #THRESHOLD_MAX_DB}
   */
  public void setThreshold(double db) {
    detector.setThreshold(db);
  }

  /**
   * Hangover in frames: frames at or below the threshold still decided as
   * voice after one above it.
   *
   * @throws IllegalArgumentException outside 0 to {@link #HANGOVER_MAX_FRAMES}
   */
  public void setHangover(int frames) {
    detector.setHangover(frames);
  }

  /** The attenuation in dB. */
  public int getAttenuation() {
    return detector.getAttenuation();
  }

  /** The threshold in dB as set (before truncation). */
  public double getThreshold() {
    return detector.getThreshold();
  }

  /** The hangover in frames. */
  public int getHangover() {
    return detector.getHangover();
  }

  /** The sampling rate in Hz. */
  public int getSampleRate() {
    return detector.getSampleRate();
  }

  /** The frame size in samples at this detector's rate. */
  public int getFrameSamples() {
    return detector.getFrameSamples();
  }

  /**
   * Releases the native detector; later calls throw, a second close does
   * nothing. From another thread it waits for a call in progress to return.
   */
  @Override
  public void close() {
    detector.close();
  }

  // ------------------------------------------------------------------

  static String rateMessage(int sampleRate) {
    return "sample rate " + sampleRate + " Hz is not supported: use one of " + ratesText();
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

  /** The array of a heap buffer, or an exception for a buffer without an accessible one. */
  static byte[] arrayOf(ByteBuffer pcm) {
    if (!pcm.hasArray()) {
      throw new IllegalArgumentException(
          "the buffer must be direct or backed by an accessible array");
    }
    return pcm.array();
  }

  private static int[] supportedRatesFromLibrary() {
    int n = 0;
    while (FixedDetector.nativeSupportedRate(n) != 0) ++n;
    int[] rates = new int[n];
    for (int i = 0; i < n; ++i) rates[i] = FixedDetector.nativeSupportedRate(i);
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
}
