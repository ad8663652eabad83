package com.velmora.vad;

/**
 * Settings of the decision layer (velmora/decisions.h) for {@link
 * Vad#Vad(int, VadOptions)}, {@link SpeechSegmenter} and {@link
 * SpeechSegmenter#speechTimestamps(short[], int, VadOptions)}, in the shape of
 * the Python package's keyword arguments. Every one is optional; one not
 * given takes the default of the C layer's option table, which every front
 * end shares: automatic settings on, silero-vad's segment rules ({@link
 * #DEFAULT_MIN_SPEECH_MS}, {@link #DEFAULT_MIN_SILENCE_MS}, {@link
 * #DEFAULT_PAD_MS}), no longest segment, no preset, 20 ms blocks.
 *
 * <pre>{@code
 * VadOptions good = new VadOptions();                       // automatic settings, silero's rules
 * VadOptions fixed = new VadOptions().auto(false);          // the device's fixed settings
 * VadOptions strict = new VadOptions().mode(3).minSilenceMs(300);
 * }</pre>
 *
 * <p>A value given explicitly always wins over the automatic choice and
 * over the default, 0 included ({@code minSilenceMs(0)} bridges no silence,
 * {@code hangover(0)} keeps no hangover). The setters only record the
 * values; the library checks them when a detector or segmenter is made from
 * them, which throws {@link IllegalArgumentException} with the C layer's
 * range. An object made keeps its own copy: changing the options later does
 * not change it.
 */
public final class VadOptions {
  static final NativeLibrary.Option AUTO = NativeLibrary.Option.named("auto");
  static final NativeLibrary.Option MODE = NativeLibrary.Option.named("mode");
  static final NativeLibrary.Option MIN_SPEECH = NativeLibrary.Option.named("min_speech_ms");
  static final NativeLibrary.Option MIN_SILENCE = NativeLibrary.Option.named("min_silence_ms");
  static final NativeLibrary.Option PAD = NativeLibrary.Option.named("pad_ms");
  static final NativeLibrary.Option MAX_SPEECH = NativeLibrary.Option.named("max_speech_ms");

  /** Whether the automatic settings are on by default (the option table's {@code auto}). */
  public static final boolean DEFAULT_AUTO = AUTO.defaultValue != 0;
  /** The default minimum speech in ms (the option table's {@code min_speech_ms}). */
  public static final double DEFAULT_MIN_SPEECH_MS = MIN_SPEECH.defaultValue;
  /** The default minimum silence in ms (the option table's {@code min_silence_ms}). */
  public static final double DEFAULT_MIN_SILENCE_MS = MIN_SILENCE.defaultValue;
  /** The default padding in ms (the option table's {@code pad_ms}). */
  public static final double DEFAULT_PAD_MS = PAD.defaultValue;
  /** The default longest segment in ms, 0 for none (the option table's {@code max_speech_ms}). */
  public static final double DEFAULT_MAX_SPEECH_MS = MAX_SPEECH.defaultValue;
  /** The lowest preset (the option table's {@code mode}; -1 is none). */
  public static final int MODE_MIN = (int) Math.max(0, MODE.min);
  /** The most aggressive preset (the option table's {@code mode}). */
  public static final int MODE_MAX = (int) MODE.max;

  Boolean auto;
  Integer mode;
  int blockSamples;
  Double minSpeechMs;
  Double minSilenceMs;
  Double padMs;
  Double maxSpeechMs;
  boolean noWarmup;
  Integer attenuation;
  Double threshold;
  Integer hangover;

  /** Nothing given: every setting at the option table's default. */
  public VadOptions() {}

  /**
   * Automatic settings (Python's {@code auto}, on by default): the
   * attenuation, threshold and hangover not given are chosen from the
   * levels measured on the audio, and chosen again as the background
   * changes. {@code auto(false)} is the switch to the device's fixed
   * settings (36 dB, the rate's threshold, 45 frames, or those given).
   */
  public VadOptions auto(boolean on) {
    auto = on;
    return this;
  }

  /**
   * An aggressiveness preset as py-webrtcvad's modes: 0 (least aggressive,
   * most speech kept) to 3 (most aggressive, fewest false alarms), margins
   * over the automatic choice ({@code velmora_vad_decider_set_mode}); -1
   * none. It takes effect with the automatic settings.
   */
  public VadOptions mode(int mode) {
    this.mode = mode;
    return this;
  }

  /**
   * Block length in samples, 1 to {@link SpeechSegmenter#BLOCK_MAX_SAMPLES};
   * 0 (the default) is 20 ms at the rate. Blocks are cut from the stream's
   * first sample whatever the calls' lengths; each gets one decision.
   */
  public VadOptions blockSamples(int samples) {
    blockSamples = samples;
    return this;
  }

  /** Segments not longer than this (after bridging) are dropped; 0 keeps all. */
  public VadOptions minSpeechMs(double ms) {
    minSpeechMs = ms;
    return this;
  }

  /**
   * Silences shorter than this between segments are bridged, and a segment
   * followed by less than this before the end runs to the end; 0 bridges
   * none.
   */
  public VadOptions minSilenceMs(double ms) {
    minSilenceMs = ms;
    return this;
  }

  /**
   * Segments are widened by this on each side, within the audio (two closer
   * than twice this share the silence between them); 0 widens none.
   */
  public VadOptions padMs(double ms) {
    padMs = ms;
    return this;
  }

  /**
   * silero-vad's {@code max_speech_duration_s}, in ms: a longer segment is
   * split, at the longest silence inside it where there is one, else at the
   * limit; 0 (the default) sets no limit.
   */
  public VadOptions maxSpeechMs(double ms) {
    maxSpeechMs = ms;
    return this;
  }

  /**
   * No voice in the detector's warm-up and the hangover after it; unless
   * given, the C layer's rule holds: on with the automatic settings.
   */
  public VadOptions noWarmup(boolean on) {
    noWarmup = on;
    return this;
  }

  /** An explicit attenuation in dB (see {@link Vad#setAttenuation(int)}), kept as given. */
  public VadOptions attenuation(int db) {
    attenuation = db;
    return this;
  }

  /** An explicit threshold in dB (see {@link Vad#setThreshold(double)}), kept as given. */
  public VadOptions threshold(double db) {
    threshold = db;
    return this;
  }

  /** An explicit hangover in frames (see {@link Vad#setHangover(int)}), kept as given. */
  public VadOptions hangover(int frames) {
    hangover = frames;
    return this;
  }

  /** Whether these options turn the automatic settings on. */
  boolean autoOn() {
    return auto != null ? auto : DEFAULT_AUTO;
  }
}
