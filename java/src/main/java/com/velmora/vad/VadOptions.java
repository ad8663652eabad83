package com.velmora.vad;

/**
 * Settings of the decision layer (velmora/decisions.h) for {@link
 * Vad#Vad(int, VadOptions)}, {@link SpeechSegmenter} and {@link
 * SpeechSegmenter#speechTimestamps(short[], int, VadOptions)}, in the shape of
 * the Python package's keyword arguments: every one optional, all off by
 * default, so that the decisions are then the detector's own, one per block.
 *
 * <pre>{@code
 * VadOptions o = new VadOptions().auto(true).minSpeechMs(250).minSilenceMs(300).padMs(30);
 * }</pre>
 *
 * <p>The setters only record the values; the library checks them when a
 * detector or segmenter is made from them, which throws {@link
 * IllegalArgumentException} naming the valid range. An object made keeps
 * its own copy: changing the options later does not change it.
 */
public final class VadOptions {
  boolean auto;
  int blockSamples;
  double minSpeechMs;
  double minSilenceMs;
  double padMs;
  boolean noWarmup;
  Integer attenuation;
  Double threshold;
  Integer hangover;

  /** All off: no automatic settings, 20 ms blocks, no segment rules, the detector's defaults. */
  public VadOptions() {}

  /**
   * Automatic settings (Python's {@code auto=True}): the attenuation,
   * threshold and hangover not given are chosen from the levels measured on
   * the audio, and chosen again as the background changes.
   */
  public VadOptions auto(boolean on) {
    auto = on;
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

  /** Segments not longer than this (after bridging) are dropped; 0 (default) keeps all. */
  public VadOptions minSpeechMs(double ms) {
    minSpeechMs = ms;
    return this;
  }

  /**
   * Silences shorter than this between segments are bridged, and a segment
   * followed by less than this before the end runs to the end; 0 (default)
   * bridges none.
   */
  public VadOptions minSilenceMs(double ms) {
    minSilenceMs = ms;
    return this;
  }

  /**
   * Segments are widened by this on each side, within the audio (two closer
   * than twice this share the silence between them); 0 by default.
   */
  public VadOptions padMs(double ms) {
    padMs = ms;
    return this;
  }

  /** No voice in the detector's warm-up and the hangover after it (off by default). */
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
}
