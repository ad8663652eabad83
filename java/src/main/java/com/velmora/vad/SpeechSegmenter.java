package com.velmora.vad;

import java.nio.ByteBuffer;
import java.util.List;

/**
 * Voice segments of a stream, with automatic settings by default: the decision
 * layer of the C library (velmora/decisions.h) in the shape of the Python
 * package's {@code VADIterator} and {@code speech_timestamps}. The stream is
 * cut into fixed blocks from its first sample (20 ms by default), each block
 * is decided, and the runs of voice blocks are post-processed with
 * silero-vad's rules (minimum speech, minimum silence, padding); a
 * {@link SpeechListener} hears each segment's start and end as soon as they
 * are final.
 *
 * <pre>{@code
 * SpeechSegmenter s = new SpeechSegmenter(16000, null, myListener);   // good defaults
 * while ((n = record.read(block, 0, block.length)) > 0) s.process(block, 0, n);
 * s.finish();   // the last events
 * s.close();
 * }</pre>
 *
 * <p>Samples go in as for {@link Vad} (short[], byte[], float[] or a
 * ByteBuffer, any block length); {@code process} returns the decision of
 * the latest complete block, 1 or 0. With the automatic settings (on unless
 * {@link VadOptions#auto(boolean)} turns them off) the attenuation,
 * threshold and hangover not set explicitly are chosen from the levels
 * measured on the stream, and chosen again as the background changes.
 *
 * <p>Life cycle: after {@link #finish()} processing throws {@link
 * IllegalStateException} until {@link #reset()}; after {@link #close()}
 * every call does. From inside the segmenter's own listener, {@code close()}
 * and every changing call (processing, {@code finish}, {@code reset}, the
 * setters) throw {@link IllegalStateException} and change nothing; the
 * getters work there.
 *
 * <p>Threads: one segmenter per stream. Every call holds the object's lock,
 * so calls from several threads are serialised, and {@code close()} on
 * another thread while a call is in progress (its listener included) waits
 * for that call to return, then closes.
 */
public final class SpeechSegmenter implements Detector {
  /** Longest segment rule in milliseconds (the option table's {@code min_speech_ms}). */
  public static final double SEGMENT_RULE_MAX_MS = VadOptions.MIN_SPEECH.max;
  static final NativeLibrary.Option BLOCK = NativeLibrary.Option.named("block_ms");
  /** Longest block in samples ({@code VELMORA_VAD_BLOCK_MAX_SAMPLES}). */
  public static final int BLOCK_MAX_SAMPLES = NativeLibrary.blockMaxSamples();

  private final SpeechListener listener;
  private final String owner;
  // The native decider; 0 once closed.
  private long handle;
  // While a processing call runs its listener (the lock is held then, so
  // only the listener's thread can see it set).
  private boolean inCall;

  /**
   * A segmenter at {@code sampleRate} Hz with {@code options} (null: every
   * option at its default, automatic settings and silero-vad's rules),
   * whose segment events go to {@code listener} (null: none).
   *
   * @throws IllegalArgumentException for an unsupported rate or an option out of its range,
   *     naming the valid values
   * @throws OutOfMemoryError when the native segmenter cannot be allocated
   */
  public SpeechSegmenter(int sampleRate, VadOptions options, SpeechListener listener) {
    this(sampleRate, options, listener, "SpeechSegmenter");
  }

  // owner: the class the caller sees, for the message after close().
  SpeechSegmenter(int sampleRate, VadOptions options, SpeechListener listener, String owner) {
    this.owner = owner;
    if (FixedDetector.nativeRateFrameSamples(sampleRate) < 0) {
      throw new IllegalArgumentException(Vad.rateMessage(sampleRate));
    }
    VadOptions o = options != null ? options : new VadOptions();
    this.listener = listener;
    handle = Decider.create(sampleRate);
    if (handle == 0) throw new OutOfMemoryError("no memory for a segmenter");
    try {
      configure(o);
    } catch (RuntimeException e) {
      close();
      throw e;
    }
  }

  private void configure(VadOptions o) {
    if (Decider.setBlockSamples(handle, o.blockSamples) < 0) {
      // (The table's block_ms row is in ms; this option counts samples.)
      throw new IllegalArgumentException("blockSamples " + o.blockSamples + " is out of range (0 "
          + "for " + NativeLibrary.numberText(BLOCK.defaultValue) + " ms, or 1 to "
          + BLOCK_MAX_SAMPLES + " samples)");
    }
    // Each rule given explicitly wins, 0 included; the others are the table's.
    double minSpeech = given(o.minSpeechMs, VadOptions.MIN_SPEECH);
    double minSilence = given(o.minSilenceMs, VadOptions.MIN_SILENCE);
    double pad = given(o.padMs, VadOptions.PAD);
    if (Decider.setSegmentRules(handle, minSpeech, minSilence, pad) < 0) {
      throw new IllegalArgumentException(firstOutOfRange(new String[] {"minSpeechMs",
          "minSilenceMs", "padMs"}, new double[] {minSpeech, minSilence, pad},
          new NativeLibrary.Option[] {VadOptions.MIN_SPEECH, VadOptions.MIN_SILENCE,
            VadOptions.PAD}));
    }
    double maxSpeech = given(o.maxSpeechMs, VadOptions.MAX_SPEECH);
    if (Decider.setMaxSpeech(handle, maxSpeech) < 0) {
      throw new IllegalArgumentException(VadOptions.MAX_SPEECH.outOfRange("maxSpeechMs",
          maxSpeech));
    }
    // Warm-up removal is the C layer's rule unless asked for.
    if (o.noWarmup) Decider.check(Decider.setWarmupRemoval(handle, true), "");
    if (o.attenuation != null) setAttenuation(o.attenuation);
    if (o.threshold != null) setThreshold(o.threshold);
    if (o.hangover != null) setHangover(o.hangover);
    int mode = o.mode != null ? o.mode : (int) VadOptions.MODE.defaultValue;
    Decider.check(Decider.setMode(handle, mode), VadOptions.MODE.outOfRange("mode", mode));
    boolean auto = o.autoOn();
    Decider.check(Decider.setAuto(handle, auto), "");
  }

  private static double given(Double value, NativeLibrary.Option option) {
    return value != null ? value : option.defaultValue;
  }

  /** The message for the first of values outside its option's range. */
  private static String firstOutOfRange(String[] names, double[] values,
      NativeLibrary.Option[] options) {
    for (int i = 0; i < values.length; ++i) {
      if (!(values[i] >= options[i].min && values[i] <= options[i].max)) {
        return options[i].outOfRange(names[i], values[i]);
      }
    }
    return NativeLibrary.errorText(NativeLibrary.EINVAL);
  }

  /**
   * The voice segments of a whole recording at {@code sampleRate} Hz, as
   * {@code speech_timestamps(pcm, rate, ...)} in Python and {@code
   * velmora-vad FILE} with the same options: with the automatic settings
   * (the default) the levels are measured over all of it first (the C
   * layer's offline entry point) and the settings chosen from them, then
   * tracked as the recording goes. {@code options} may be null (every option
   * at its default).
   *
   * @throws IllegalArgumentException as {@link #SpeechSegmenter(int, VadOptions, SpeechListener)}
   */
  public static List<Segment> speechTimestamps(short[] pcm, int sampleRate, VadOptions options) {
    SegmentCollector collect = new SegmentCollector();
    final List<Segment> segments = collect.segments;
    try (SpeechSegmenter s = new SpeechSegmenter(sampleRate, options, collect)) {
      if (options == null ? VadOptions.DEFAULT_AUTO : options.autoOn()) {
        Decider.check(Decider.measureShorts(s.handle, pcm, 0, pcm.length), "");
      }
      s.process(pcm, 0, pcm.length);
      s.finish();
    }
    return segments;
  }

  // ------------------------------------------------------------------
  // Processing

  /** Processes all of {@code pcm}; returns the latest block decision, 1 or 0. */
  public int process(short[] pcm) {
    return process(pcm, 0, pcm.length);
  }

  /** Processes {@code length} samples from {@code offset}; returns the latest block decision. */
  @Override
  public synchronized int process(short[] pcm, int offset, int length) {
    long h = changing();
    Vad.checkRange(pcm.length, offset, length);
    inCall = true;
    try {
      return Decider.check(Decider.processShorts(h, listener, pcm, offset, length), "");
    } finally {
      inCall = false;
    }
  }

  /** Processes all of {@code pcm}, 16-bit little-endian samples. */
  public int process(byte[] pcm) {
    return process(pcm, 0, pcm.length);
  }

  /** Processes {@code length} bytes (even) of 16-bit little-endian samples from {@code offset}. */
  @Override
  public synchronized int process(byte[] pcm, int offset, int length) {
    long h = changing();
    Vad.checkRange(pcm.length, offset, length);
    Vad.checkEven(length);
    inCall = true;
    try {
      return Decider.check(Decider.processBytes(h, listener, pcm, offset, length), "");
    } finally {
      inCall = false;
    }
  }

  /** Processes all of {@code pcm}, samples in full scale +-1.0. */
  public int process(float[] pcm) {
    return process(pcm, 0, pcm.length);
  }

  /** Processes {@code length} float samples from {@code offset}, converted as {@link Vad} does. */
  @Override
  public synchronized int process(float[] pcm, int offset, int length) {
    long h = changing();
    Vad.checkRange(pcm.length, offset, length);
    inCall = true;
    try {
      return Decider.check(Decider.processFloats(h, listener, pcm, offset, length), "");
    } finally {
      inCall = false;
    }
  }

  /** Processes the bytes from position to limit, as {@link Vad#process(ByteBuffer)}. */
  @Override
  public synchronized int process(ByteBuffer pcm) {
    long h = changing();
    int position = pcm.position();
    int length = pcm.limit() - position;
    Vad.checkEven(length);
    inCall = true;
    try {
      if (pcm.isDirect()) {
        // The library refuses a buffer without an address as null samples.
        return Decider.check(Decider.processDirect(h, listener, pcm, position, length),
            Vad.NO_ADDRESS);
      }
      return Decider.check(Decider.processBytes(h, listener, Vad.arrayOf(pcm),
          pcm.arrayOffset() + position, length), "");
    } finally {
      inCall = false;
    }
  }

  /**
   * Ends the stream: the last, shorter block is decided and the segments
   * still open are reported. Returns the stream's length in samples.
   * Processing then throws until {@link #reset()}.
   */
  public synchronized long finish() {
    long h = changing();
    inCall = true;
    try {
      long n = Decider.finish(h, listener);
      if (n < 0) Decider.check((int) n, "");
      return n;
    } finally {
      inCall = false;
    }
  }

  /**
   * Starts a new stream, finished or not, keeping every setting: the
   * segments in progress are dropped without events.
   */
  @Override
  public synchronized void reset() {
    Decider.check(Decider.reset(changing()), "");
  }

  /** Whether the latest complete block is voice. */
  @Override
  public synchronized boolean isSpeech() {
    return Decider.check(Decider.decision(open()), "") == 1;
  }

  /** Samples processed since the stream started. */
  public synchronized long getPosition() {
    return Decider.position(open());
  }

  // ------------------------------------------------------------------
  // Detector settings: explicit ones win over the automatic choice.

  /** An explicit attenuation (see {@link Vad#setAttenuation(int)}), from the next sample. */
  @Override
  public synchronized void setAttenuation(int db) {
    Decider.check(Decider.setAttenuation(changing(), db),
        Vad.ATTENUATION.outOfRange("attenuation", db));
  }

  /** An explicit threshold (see {@link Vad#setThreshold(double)}), from the next sample. */
  @Override
  public synchronized void setThreshold(double db) {
    Decider.check(Decider.setThreshold(changing(), db), Vad.THRESHOLD.outOfRange("threshold", db));
  }

  /** An explicit hangover (see {@link Vad#setHangover(int)}), from the next sample. */
  @Override
  public synchronized void setHangover(int frames) {
    Decider.check(Decider.setHangover(changing(), frames),
        Vad.HANGOVER.outOfRange("hangover", frames));
  }

  /** The attenuation in force, chosen or explicit. */
  @Override
  public synchronized int getAttenuation() {
    return Decider.attenuation(open());
  }

  /** The threshold in force, chosen or explicit. */
  @Override
  public synchronized double getThreshold() {
    return Decider.threshold(open());
  }

  /** The hangover in force, chosen or explicit. */
  @Override
  public synchronized int getHangover() {
    return Decider.hangover(open());
  }

  /** The sampling rate in Hz. */
  @Override
  public synchronized int getSampleRate() {
    return Decider.rate(open());
  }

  /** The detector's frame size in samples. */
  @Override
  public synchronized int getFrameSamples() {
    return Decider.frameSamples(open());
  }

  /** The block length in samples. */
  public synchronized int getBlockSamples() {
    return Decider.blockSamples(open());
  }

  /**
   * Releases the native decider; later calls throw, a second close does
   * nothing. From another thread it waits for a call in progress to return;
   * from inside this segmenter's own listener it throws {@link
   * IllegalStateException} and the segmenter stays open.
   */
  @Override
  public synchronized void close() {
    if (handle != 0) {
      long h = changing();
      handle = 0;
      Decider.destroy(h);
    }
  }

  private long open() {
    if (handle == 0) throw new IllegalStateException("the " + owner + " is closed");
    return handle;
  }

  // The handle for a call that changes the segmenter: refused from inside
  // its own listener, as the C layer refuses its callbacks' changing calls.
  private long changing() {
    long h = open();
    if (inCall) throw new IllegalStateException(NativeLibrary.errorText(NativeLibrary.EBUSY));
    return h;
  }
}
