package com.velmora.vad;

import java.nio.ByteBuffer;
import java.util.ArrayList;
import java.util.List;

/**
 * Voice segments of a stream, with automatic settings if asked: the decision
 * layer of the C library (velmora/decisions.h) in the shape of the Python
 * package's {@code VADIterator} and {@code speech_timestamps}. The stream is
 * cut into fixed blocks from its first sample (20 ms by default), each block
 * is decided, and the runs of voice blocks are post-processed with
 * silero-vad's rules (minimum speech, minimum silence, padding); a
 * {@link SpeechListener} hears each segment's start and end as soon as they
 * are final.
 *
 * <pre>{@code
 * VadOptions o = new VadOptions().auto(true).minSpeechMs(250).minSilenceMs(300).padMs(30);
 * SpeechSegmenter s = new SpeechSegmenter(16000, o, myListener);
 * while ((n = record.read(block, 0, block.length)) > 0) s.process(block, 0, n);
 * s.finish();   // the last events
 * s.close();
 * }</pre>
 *
 * <p>Samples go in as for {@link Vad} (short[], byte[], float[] or a
 * ByteBuffer, any block length); {@code process} returns the decision of
 * the latest complete block, 1 or 0. With the automatic settings the
 * attenuation, threshold and hangover not set explicitly are chosen from
 * the levels measured on the stream, and chosen again as the background
 * changes.
 *
 * <p>Threads and errors as for {@link Vad}: one segmenter per stream, calls
 * serialised; after {@link #finish()} processing throws
 * {@link IllegalStateException} until {@link #reset()}; after {@link #close()}
 * every call does.
 */
public final class SpeechSegmenter implements AutoCloseable {
  /** Longest segment rule in milliseconds ({@code VELMORA_VAD_SEGMENT_RULE_MAX_MS}). */
  public static final double SEGMENT_RULE_MAX_MS =
      Decider.limit(Decider.LIMIT_SEGMENT_RULE_MAX_MS);
  /** Longest block in samples ({@code VELMORA_VAD_BLOCK_MAX_SAMPLES}). */
  public static final int BLOCK_MAX_SAMPLES = (int) Decider.limit(Decider.LIMIT_BLOCK_MAX_SAMPLES);

  private final SpeechListener listener;
  private final String owner;
  // The native decider; 0 once closed.
  private long handle;

  /**
   * A segmenter at {@code sampleRate} Hz with {@code options} (null: all
   * off), whose segment events go to {@code listener} (null: none).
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
    if (Vad.frameSamplesOrNegative(sampleRate) < 0) {
      throw new IllegalArgumentException(Vad.rateMessage(sampleRate));
    }
    VadOptions o = options != null ? options : new VadOptions();
    this.listener = listener;
    handle = Decider.create(sampleRate);
    if (handle == 0) throw new OutOfMemoryError("no memory for a segmenter");
    try {
      Decider.check(Decider.setBlockSamples(handle, o.blockSamples), "block length must be 0 "
          + "(20 ms) or from 1 to " + BLOCK_MAX_SAMPLES + " samples, not " + o.blockSamples);
      if (o.minSpeechMs != 0 || o.minSilenceMs != 0 || o.padMs != 0) {
        Decider.check(Decider.setSegmentRules(handle, o.minSpeechMs, o.minSilenceMs, o.padMs),
            "minimum speech, minimum silence and padding must each be from 0 to "
                + SEGMENT_RULE_MAX_MS + " ms, not " + o.minSpeechMs + ", " + o.minSilenceMs
                + " and " + o.padMs);
      }
      // As the tool and Python: warm-up removal left to the automatic
      // settings unless asked for.
      if (o.noWarmup) Decider.check(Decider.setWarmupRemoval(handle, true), "");
      if (o.attenuation != null) setAttenuation(o.attenuation);
      if (o.threshold != null) setThreshold(o.threshold);
      if (o.hangover != null) setHangover(o.hangover);
      Decider.check(Decider.setAuto(handle, o.auto), "");
    } catch (RuntimeException e) {
      close();
      throw e;
    }
  }

  /**
   * The voice segments of a whole recording at {@code sampleRate} Hz, as
   * {@code speech_timestamps(pcm, rate, ...)} in Python and {@code
   * velmora-vad FILE} with the same options: with {@code auto} the levels
   * are measured over all of it first (the C layer's offline entry point)
   * and the settings chosen from them, then tracked as the recording goes.
   * {@code options} may be null (all off).
   *
   * @throws IllegalArgumentException as {@link #SpeechSegmenter(int, VadOptions, SpeechListener)}
   */
  public static List<Segment> speechTimestamps(short[] pcm, int sampleRate, VadOptions options) {
    SegmentCollector collect = new SegmentCollector();
    final List<Segment> segments = collect.segments;
    try (SpeechSegmenter s = new SpeechSegmenter(sampleRate, options, collect)) {
      if (options != null && options.auto) {
        Decider.check(Decider.measureShorts(s.handle, pcm, 0, pcm.length), "");
      }
      Decider.check(Decider.processShorts(s.handle, collect, pcm, 0, pcm.length), "");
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
  public int process(short[] pcm, int offset, int length) {
    long h = open();
    Vad.checkRange(pcm.length, offset, length);
    return Decider.check(Decider.processShorts(h, listener, pcm, offset, length), "");
  }

  /** Processes all of {@code pcm}, 16-bit little-endian samples. */
  public int process(byte[] pcm) {
    return process(pcm, 0, pcm.length);
  }

  /** Processes {@code length} bytes (even) of 16-bit little-endian samples from {@code offset}. */
  public int process(byte[] pcm, int offset, int length) {
    long h = open();
    Vad.checkRange(pcm.length, offset, length);
    Vad.checkEven(length);
    return Decider.check(Decider.processBytes(h, listener, pcm, offset, length), "");
  }

  /** Processes all of {@code pcm}, samples in full scale +-1.0. */
  public int process(float[] pcm) {
    return process(pcm, 0, pcm.length);
  }

  /** Processes {@code length} float samples from {@code offset}, converted as {@link Vad} does. */
  public int process(float[] pcm, int offset, int length) {
    long h = open();
    Vad.checkRange(pcm.length, offset, length);
    return Decider.check(Decider.processFloats(h, listener, pcm, offset, length), "");
  }

  /** Processes the bytes from position to limit, as {@link Vad#process(ByteBuffer)}. */
  public int process(ByteBuffer pcm) {
    long h = open();
    int position = pcm.position();
    int length = pcm.limit() - position;
    Vad.checkEven(length);
    if (pcm.isDirect()) {
      return Decider.check(Decider.processDirect(h, listener, pcm, position, length), "");
    }
    if (!pcm.hasArray()) {
      throw new IllegalArgumentException(
          "the buffer must be direct or backed by an accessible array");
    }
    return Decider.check(
        Decider.processBytes(h, listener, pcm.array(), pcm.arrayOffset() + position, length), "");
  }

  /**
   * Ends the stream: the last, shorter block is decided and the segments
   * still open are reported. Returns the stream's length in samples.
   * Processing then throws until {@link #reset()}.
   */
  public long finish() {
    long h = open();
    long n = Decider.finish(h, listener);
    if (n < 0) Decider.check((int) n, "");
    return n;
  }

  /**
   * Starts a new stream, finished or not, keeping every setting: the
   * segments in progress are dropped without events.
   */
  public void reset() {
    Decider.check(Decider.reset(open()), "");
  }

  /** Whether the latest complete block is voice. */
  public boolean isSpeech() {
    return Decider.check(Decider.decision(open()), "") == 1;
  }

  /** Samples processed since the stream started. */
  public long getPosition() {
    return Decider.position(open());
  }

  // ------------------------------------------------------------------
  // Detector settings: explicit ones win over the automatic choice.

  /** An explicit attenuation (see {@link Vad#setAttenuation(int)}), from the next sample. */
  public void setAttenuation(int db) {
    Decider.check(Decider.setAttenuation(open(), db), Vad.attenuationMessage(db));
  }

  /** An explicit threshold (see {@link Vad#setThreshold(double)}), from the next sample. */
  public void setThreshold(double db) {
    Decider.check(Decider.setThreshold(open(), db), Vad.thresholdMessage(db));
  }

  /** An explicit hangover (see {@link Vad#setHangover(int)}), from the next sample. */
  public void setHangover(int frames) {
    Decider.check(Decider.setHangover(open(), frames), Vad.hangoverMessage(frames));
  }

  /** The attenuation in force, chosen or explicit. */
  public int getAttenuation() {
    return Decider.attenuation(open());
  }

  /** The threshold in force, chosen or explicit. */
  public double getThreshold() {
    return Decider.threshold(open());
  }

  /** The hangover in force, chosen or explicit. */
  public int getHangover() {
    return Decider.hangover(open());
  }

  /** The sampling rate in Hz. */
  public int getSampleRate() {
    return Decider.rate(open());
  }

  /** The detector's frame size in samples. */
  public int getFrameSamples() {
    return Decider.frameSamples(open());
  }

  /** The block length in samples. */
  public int getBlockSamples() {
    return Decider.blockSamples(open());
  }

  /** Releases the native decider; later calls throw, a second close does nothing. */
  @Override
  public void close() {
    if (handle != 0) {
      long h = handle;
      handle = 0;
      Decider.destroy(h);
    }
  }

  private long open() {
    if (handle == 0) throw new IllegalStateException("the " + owner + " is closed");
    return handle;
  }
}
