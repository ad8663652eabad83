package com.velmora.vad;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.fail;

import org.junit.Test;

/**
 * The Java binding's limits, defaults and error messages are the C layer's,
 * by name: each against the row of velmora/options.h's table (or the error
 * text, or the number text) that a C client of the library prints.
 */
public class OptionTableTest {
  private static Recordings.CRow row(String name) {
    return Recordings.cOption(name);
  }

  @Test
  public void limitsAndDefaultsAreTheOptionTables() {
    Object[][] table = {
      // Java's value, the row, which of its fields
      {(double) Vad.ATTENUATION_MIN_DB, "attenuation_db", "min"},
      {(double) Vad.ATTENUATION_MAX_DB, "attenuation_db", "max"},
      {Vad.THRESHOLD_MIN_DB, "threshold_db", "min"},
      {Vad.THRESHOLD_MAX_DB, "threshold_db", "max"},
      {(double) Vad.HANGOVER_MAX_FRAMES, "hangover_frames", "max"},
      {SpeechSegmenter.SEGMENT_RULE_MAX_MS, "min_speech_ms", "max"},
      {SpeechSegmenter.SEGMENT_RULE_MAX_MS, "min_silence_ms", "max"},
      {SpeechSegmenter.SEGMENT_RULE_MAX_MS, "pad_ms", "max"},
      {SpeechSegmenter.SEGMENT_RULE_MAX_MS, "max_speech_ms", "max"},
      {(double) VadOptions.MODE_MAX, "mode", "max"},
      {VadOptions.DEFAULT_AUTO ? 1.0 : 0.0, "auto", "default"},
      {VadOptions.DEFAULT_MIN_SPEECH_MS, "min_speech_ms", "default"},
      {VadOptions.DEFAULT_MIN_SILENCE_MS, "min_silence_ms", "default"},
      {VadOptions.DEFAULT_PAD_MS, "pad_ms", "default"},
      {VadOptions.DEFAULT_MAX_SPEECH_MS, "max_speech_ms", "default"},
    };
    for (Object[] t : table) {
      Recordings.CRow r = row((String) t[1]);
      double want = t[2].equals("min") ? r.min : t[2].equals("max") ? r.max : r.defaultValue;
      assertEquals(t[1] + " " + t[2], want, (Double) t[0], 0.0);
    }
    assertEquals(0, (int) row("hangover_frames").min);
    assertEquals(Recordings.cFact("block_max_samples"), SpeechSegmenter.BLOCK_MAX_SAMPLES);
    assertEquals(Recordings.cFact("warmup_frames"), Vad.WARMUP_FRAMES);
  }

  private interface Call {
    void run();
  }

  /** What a call must throw, exactly. */
  private static void throwsExactly(String what, Class<? extends RuntimeException> type,
      String message, Call call) {
    try {
      call.run();
      fail(what + ": no exception");
    } catch (RuntimeException e) {
      assertEquals(what, type, e.getClass());
      assertEquals(what, message, e.getMessage());
    }
  }

  private static String outOfRange(String javaName, double value, String option) {
    return javaName + " " + Recordings.cNumber(value) + " is out of range ("
        + row(option).rangeText + ")";
  }

  private static SpeechSegmenter segmenter(VadOptions o) {
    return new SpeechSegmenter(16000, o, null);
  }

  @Test
  public void errorMessagesAreTheCLayersTexts() {
    Class<IllegalArgumentException> arg = IllegalArgumentException.class;
    try (Vad fixed = new Vad(16000); Vad auto = new Vad(16000, true);
        SpeechSegmenter s = segmenter(null)) {
      for (Vad v : new Vad[] {fixed, auto}) {
        throwsExactly("attenuation", arg, outOfRange("attenuation", 201, "attenuation_db"),
            () -> v.setAttenuation(201));
        throwsExactly("attenuation", arg, outOfRange("attenuation", -97, "attenuation_db"),
            () -> v.setAttenuation(-97));
        throwsExactly("threshold", arg, outOfRange("threshold", 1000.5, "threshold_db"),
            () -> v.setThreshold(1000.5));
        throwsExactly("hangover", arg, outOfRange("hangover", 999, "hangover_frames"),
            () -> v.setHangover(999));
      }
      throwsExactly("segmenter hangover", arg, outOfRange("hangover", -1, "hangover_frames"),
          () -> s.setHangover(-1));
    }
    throwsExactly("minSpeechMs", arg, outOfRange("minSpeechMs", -1, "min_speech_ms"),
        () -> segmenter(new VadOptions().minSpeechMs(-1)));
    throwsExactly("minSilenceMs", arg, outOfRange("minSilenceMs", 3600000.5, "min_silence_ms"),
        () -> segmenter(new VadOptions().minSilenceMs(3600000.5)));
    throwsExactly("padMs", arg, outOfRange("padMs", -1, "pad_ms"),
        () -> segmenter(new VadOptions().padMs(-1)));
    throwsExactly("maxSpeechMs", arg, outOfRange("maxSpeechMs", 3600000.5, "max_speech_ms"),
        () -> segmenter(new VadOptions().maxSpeechMs(3600000.5)));
    throwsExactly("mode", arg, outOfRange("mode", 7, "mode"),
        () -> segmenter(new VadOptions().mode(7)));
    throwsExactly("speechTimestamps", arg, outOfRange("padMs", -1, "pad_ms"),
        () -> SpeechSegmenter.speechTimestamps(new short[8], 16000, new VadOptions().padMs(-1)));
    throwsExactly("blockSamples", arg, "blockSamples " + Recordings.cNumber(16384)
        + " is out of range (0 for " + Recordings.cNumber(row("block_ms").defaultValue)
        + " ms, or 1 to " + Recordings.cFact("block_max_samples")
        + " samples)", () -> segmenter(new VadOptions().blockSamples(16384)));
    try (SpeechSegmenter s = segmenter(null)) {
      s.process(new short[100]);
      s.finish();
      throwsExactly("after finish", IllegalStateException.class, Recordings.cError(-2),
          () -> s.process(new short[1]));
    }
  }
}
