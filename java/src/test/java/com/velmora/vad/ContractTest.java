package com.velmora.vad;

import static org.junit.Assert.assertArrayEquals;
import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertFalse;
import static org.junit.Assert.assertTrue;
import static org.junit.Assert.fail;

import java.nio.ByteBuffer;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import org.junit.Test;

/**
 * What the classes promise beside their decisions: refusals, facts, conversion, no
 * allocation (the life cycle is LifecycleTest's).
 */
public class ContractTest {
  private interface Call {
    void on(Vad vad);
  }

  /** One refused call: what it is, the exception and words of its message. */
  private static final class Refusal {
    final String what;
    final Call call;
    final Class<? extends RuntimeException> thrown;
    final String[] message;

    Refusal(String what, Call call, Class<? extends RuntimeException> thrown, String... message) {
      this.what = what;
      this.call = call;
      this.thrown = thrown;
      this.message = message;
    }
  }

  private static final Class<IllegalArgumentException> ARG = IllegalArgumentException.class;
  private static final Class<IndexOutOfBoundsException> RANGE = IndexOutOfBoundsException.class;
  private static final Class<IllegalStateException> STATE = IllegalStateException.class;

  // The ranges in the messages are the C layer's texts (OptionTableTest
  // compares whole messages).
  private static final String ATT = Recordings.cOption("attenuation_db").rangeText;
  private static final String THR = Recordings.cOption("threshold_db").rangeText;
  private static final String HANG = Recordings.cOption("hangover_frames").rangeText;
  private static final String RULE = Recordings.cOption("min_speech_ms").rangeText;
  private static final String FINISHED = Recordings.cError(-2);

  private static final Refusal[] REFUSALS = {
    new Refusal("attenuation below", v -> v.setAttenuation(Vad.ATTENUATION_MIN_DB - 1), ARG, ATT),
    new Refusal("attenuation above", v -> v.setAttenuation(Vad.ATTENUATION_MAX_DB + 1), ARG, ATT),
    new Refusal("threshold below", v -> v.setThreshold(Math.nextDown(Vad.THRESHOLD_MIN_DB)), ARG,
        THR),
    new Refusal("threshold above", v -> v.setThreshold(Math.nextUp(Vad.THRESHOLD_MAX_DB)), ARG,
        THR),
    new Refusal("threshold NaN", v -> v.setThreshold(Double.NaN), ARG, THR, "threshold nan"),
    new Refusal("threshold infinite", v -> v.setThreshold(Double.NEGATIVE_INFINITY), ARG, THR),
    new Refusal("hangover negative", v -> v.setHangover(-1), ARG, HANG),
    new Refusal("hangover above", v -> v.setHangover(Vad.HANGOVER_MAX_FRAMES + 1), ARG, HANG),
    new Refusal("short[] negative offset", v -> v.process(new short[4], -1, 2), RANGE, "-1"),
    new Refusal("short[] negative length", v -> v.process(new short[4], 0, -1), RANGE),
    new Refusal("short[] past the end", v -> v.process(new short[4], 3, 2), RANGE, "4"),
    new Refusal("short[] offset and length overflowing", v -> v.process(new short[4], 2,
        Integer.MAX_VALUE), RANGE),
    new Refusal("byte[] past the end", v -> v.process(new byte[8], 4, 6), RANGE),
    new Refusal("byte[] odd length", v -> v.process(new byte[8], 0, 3), ARG, "even", "3"),
    new Refusal("byte[] whole and odd", v -> v.process(new byte[5]), ARG, "even"),
    new Refusal("float[] past the end", v -> v.process(new float[4], 1, 4), RANGE),
    new Refusal("float[] negative offset", v -> v.process(new float[4], -2, 1), RANGE),
    new Refusal("direct buffer odd", v -> v.process(ByteBuffer.allocateDirect(7)), ARG, "even"),
    new Refusal("read-only heap buffer", v -> v.process(ByteBuffer.allocate(8).asReadOnlyBuffer()),
        ARG, "direct"),
    new Refusal("segmenter rate", v -> new SpeechSegmenter(16001, null, null), ARG, "44100"),
    new Refusal("segmenter block negative", v -> segmenter(opts().blockSamples(-1)), ARG,
        "blockSamples -1", "1 to " + SpeechSegmenter.BLOCK_MAX_SAMPLES),
    new Refusal("segmenter block too long", v -> segmenter(opts().blockSamples(
        SpeechSegmenter.BLOCK_MAX_SAMPLES + 1)), ARG, "samples"),
    new Refusal("segmenter min speech negative", v -> segmenter(opts().minSpeechMs(-1)), ARG,
        "minSpeechMs -1", RULE),
    new Refusal("segmenter pad too long", v -> segmenter(opts().padMs(
        Math.nextUp(SpeechSegmenter.SEGMENT_RULE_MAX_MS))), ARG, "padMs", RULE),
    new Refusal("segmenter min silence NaN", v -> segmenter(opts().minSilenceMs(Double.NaN)),
        ARG, "minSilenceMs nan", RULE),
    new Refusal("segmenter max speech negative", v -> segmenter(opts().maxSpeechMs(-0.5)), ARG,
        "maxSpeechMs -0.5", RULE),
    new Refusal("segmenter mode above", v -> segmenter(opts().mode(VadOptions.MODE_MAX + 1)), ARG,
        "mode " + (VadOptions.MODE_MAX + 1), Recordings.cOption("mode").rangeText),
    new Refusal("segmenter mode below none", v -> segmenter(opts().mode(-2)), ARG, "mode -2"),
    new Refusal("segmenter attenuation", v -> segmenter(opts().attenuation(
        Vad.ATTENUATION_MAX_DB + 1)), ARG, ATT),
    new Refusal("segmenter threshold", v -> segmenter(opts().threshold(Double.NaN)), ARG, THR),
    new Refusal("segmenter hangover", v -> segmenter(opts().hangover(-1)), ARG, HANG),
    new Refusal("segmenter setHangover", v -> {
      try (SpeechSegmenter s = segmenter(opts())) {
        s.setHangover(Vad.HANGOVER_MAX_FRAMES + 1);
      }
    }, ARG, HANG),
    new Refusal("segmenter byte[] odd", v -> {
      try (SpeechSegmenter s = segmenter(opts())) {
        s.process(new byte[3]);
      }
    }, ARG, "even"),
    new Refusal("segmenter short[] past the end", v -> {
      try (SpeechSegmenter s = segmenter(opts())) {
        s.process(new short[3], 2, 2);
      }
    }, RANGE),
    new Refusal("auto Vad attenuation", v -> {
      try (Vad a = new Vad(16000, true)) {
        a.setAttenuation(Vad.ATTENUATION_MIN_DB - 1);
      }
    }, ARG, ATT),
    new Refusal("options Vad rate", v -> new Vad(16001, opts().auto(true)), ARG, "44100"),
    new Refusal("options Vad pad negative", v -> new Vad(16000, opts().padMs(-1)), ARG, RULE),
    new Refusal("options Vad block too long", v -> new Vad(16000, opts().blockSamples(
        SpeechSegmenter.BLOCK_MAX_SAMPLES + 1)), ARG,
        "1 to " + SpeechSegmenter.BLOCK_MAX_SAMPLES),
    new Refusal("options Vad hangover", v -> new Vad(16000, opts().auto(true).hangover(
        Vad.HANGOVER_MAX_FRAMES + 1)), ARG, HANG),
    new Refusal("options Vad null options", v -> new Vad(16000, (VadOptions) null),
        NullPointerException.class, "options"),
    new Refusal("speechTimestamps rate", v -> SpeechSegmenter.speechTimestamps(new short[8], 7999,
        null), ARG, "8000"),
    new Refusal("speechTimestamps min speech NaN", v -> SpeechSegmenter.speechTimestamps(
        new short[8], 16000, opts().auto(true).minSpeechMs(Double.NaN)), ARG, RULE),
    new Refusal("speechTimestamps threshold", v -> SpeechSegmenter.speechTimestamps(new short[8],
        16000, opts().threshold(Vad.THRESHOLD_MAX_DB + 1)), ARG, THR),
    new Refusal("segmenter process after finish", v -> {
      try (SpeechSegmenter s = finished()) {
        s.process(new short[1]);
      }
    }, STATE, FINISHED),
    new Refusal("segmenter finish after finish", v -> {
      try (SpeechSegmenter s = finished()) {
        s.finish();
      }
    }, STATE, FINISHED),
    new Refusal("segmenter float[] after finish", v -> {
      try (SpeechSegmenter s = finished()) {
        s.process(new float[2]);
      }
    }, STATE, FINISHED),
    new Refusal("segmenter setThreshold after finish", v -> {
      try (SpeechSegmenter s = finished()) {
        s.setThreshold(0);
      }
    }, STATE, FINISHED),
    new Refusal("segmenter process after close", v -> {
      SpeechSegmenter s = segmenter(opts());
      s.close();
      s.process(new short[1]);
    }, STATE, "the SpeechSegmenter is closed"),
    new Refusal("options Vad process after close", v -> {
      Vad a = new Vad(16000, opts().auto(true));
      a.close();
      a.process(new short[1]);
    }, STATE, "the Vad is closed"),
    new Refusal("toPcm16 input past the end", v -> Vad.toPcm16(new float[2], 1, new short[4], 0,
        2), RANGE),
    new Refusal("toPcm16 output past the end", v -> Vad.toPcm16(new float[4], 0, new short[2], 1,
        2), RANGE),
  };

  private static VadOptions opts() {
    return new VadOptions();
  }

  private static SpeechSegmenter segmenter(VadOptions options) {
    return new SpeechSegmenter(16000, options, null);
  }

  /** A segmenter whose stream is finished. */
  private static SpeechSegmenter finished() {
    SpeechSegmenter s = segmenter(opts().auto(true));
    s.process(new short[500]);
    s.finish();
    return s;
  }

  @Test
  public void everyRefusalThrowsNamingTheRangeAndChangesNothing() {
    try (Vad vad = new Vad(16000)) {
      vad.setAttenuation(24);
      vad.setThreshold(-3.5);
      vad.setHangover(7);
      for (Refusal r : REFUSALS) {
        try {
          r.call.on(vad);
          fail(r.what + ": no exception");
        } catch (RuntimeException e) {
          assertEquals(r.what + ": " + e, r.thrown, e.getClass());
          for (String word : r.message) {
            assertTrue(r.what + ": '" + e.getMessage() + "' lacks '" + word + "'",
                e.getMessage().contains(word));
          }
        }
        assertEquals(r.what, 24, vad.getAttenuation());
        assertEquals(r.what, -3.5, vad.getThreshold(), 0.0);
        assertEquals(r.what, 7, vad.getHangover());
      }
    }
  }

  @Test
  public void unsupportedRatesAreRefusedNamingTheSupportedOnes() {
    for (int rate : new int[] {0, -16000, 7999, 16001, 96000, Integer.MAX_VALUE}) {
      try {
        new Vad(rate).close();
        fail(rate + " Hz accepted");
      } catch (IllegalArgumentException e) {
        assertTrue(e.getMessage(), e.getMessage().contains("8000, 11025")
            && e.getMessage().contains("44100 or 48000 Hz"));
      }
      try {
        Vad.frameSamples(rate);
        fail(rate + " Hz accepted by frameSamples");
      } catch (IllegalArgumentException e) {
        assertTrue(e.getMessage().contains(Integer.toString(rate)));
      }
    }
  }

  @Test
  public void limitsAndRatesAreTheLibrarys() {
    // The documented values of vad.h, read back through the binding.
    assertArrayEquals(new int[] {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000},
        Vad.supportedRates());
    assertEquals(-96, Vad.ATTENUATION_MIN_DB);
    assertEquals(200, Vad.ATTENUATION_MAX_DB);
    assertEquals(-1000.0, Vad.THRESHOLD_MIN_DB, 0.0);
    assertEquals(1000.0, Vad.THRESHOLD_MAX_DB, 0.0);
    assertEquals(998, Vad.HANGOVER_MAX_FRAMES);
    assertEquals(26, Vad.WARMUP_FRAMES);
    assertEquals(Recordings.property("velmora.version"), Vad.version());
    int[] frames = {256, 256, 256, 512, 768, 768, 1024, 1280, 1536};
    double[] thresholds = {-4, -4, -4, -5, -6, -7, -8, -9, -10};
    for (int i = 0; i < frames.length; ++i) {
      int rate = Vad.supportedRates()[i];
      try (Vad vad = new Vad(rate)) {
        assertEquals(rate, vad.getSampleRate());
        assertEquals(frames[i], vad.getFrameSamples());
        assertEquals(frames[i], Vad.frameSamples(rate));
        assertEquals(thresholds[i], vad.getThreshold(), 0.0);
        assertEquals(thresholds[i], Vad.defaultThreshold(rate), 0.0);
        assertEquals(36, vad.getAttenuation());
        assertEquals(45, vad.getHangover());
        assertTrue("the warm-up decides voice", vad.isSpeech());
      }
    }
    // The edges of each range are accepted.
    try (Vad vad = new Vad(8000)) {
      for (int db : new int[] {Vad.ATTENUATION_MIN_DB, 0, Vad.ATTENUATION_MAX_DB}) {
        vad.setAttenuation(db);
        assertEquals(db, vad.getAttenuation());
      }
      for (double db : new double[] {Vad.THRESHOLD_MIN_DB, 0.0, Vad.THRESHOLD_MAX_DB}) {
        vad.setThreshold(db);
        assertEquals(db, vad.getThreshold(), 0.0);
      }
      for (int frames2 : new int[] {0, Vad.HANGOVER_MAX_FRAMES}) {
        vad.setHangover(frames2);
        assertEquals(frames2, vad.getHangover());
      }
    }
  }

  @Test
  public void resetStartsAgainAsANewDetectorKeepingTheSettings() throws Exception {
    short[] pcm = Recordings.shorts(Recordings.raw(16000, "s16"));
    try (Vad used = new Vad(16000); Vad fresh = new Vad(16000)) {
      for (Vad v : new Vad[] {used, fresh}) {
        v.setAttenuation(24);
        v.setThreshold(3);
        v.setHangover(3);
      }
      used.process(pcm, 0, pcm.length / 2);
      used.reset();
      assertTrue(used.isSpeech());
      assertEquals(24, used.getAttenuation());
      assertEquals(3.0, used.getThreshold(), 0.0);
      assertEquals(3, used.getHangover());
      int changes = 0;
      for (int at = 0, last = 1; at + 320 <= pcm.length; at += 320) {
        int d = fresh.process(pcm, at, 320);
        assertEquals("block at " + at, d, used.process(pcm, at, 320));
        changes += d != last ? 1 : 0;
        last = d;
      }
      assertTrue("decisions change on the recording", changes >= 2);
    }
  }

  @Test
  public void emptyBlocksReturnTheLatestDecision() {
    try (Vad vad = new Vad(8000)) {
      vad.setAttenuation(0);  // the bypass: every block is voice
      assertEquals(1, vad.process(new short[0]));
      vad.setAttenuation(36);
      vad.setHangover(0);
      short[] silence = new short[8000 * 2];
      int d = vad.process(silence);
      assertEquals(0, d);
      assertEquals(0, vad.process(new byte[0]));
      assertEquals(0, vad.process(new float[3], 3, 0));
      ByteBuffer empty = ByteBuffer.allocateDirect(4);
      empty.position(4);
      assertEquals(0, vad.process(empty));
      assertFalse(vad.isSpeech());
    }
  }

  /** The conversion rule, stated independently: Math.rint rounds half to even. */
  private static short expectedPcm16(float x) {
    if (Float.isNaN(x)) return 0;
    return (short) Math.max(-32768.0, Math.min(32767.0, Math.rint(x * 32768.0)));
  }

  @Test
  public void floatConversionRoundsHalfToEvenAndClips() {
    float[] edges = {0f, -0f, 0.5f / 32768, 1.5f / 32768, 2.5f / 32768, -0.5f / 32768,
      -1.5f / 32768, -2.5f / 32768, Math.nextUp(0.5f / 32768), Math.nextDown(0.5f / 32768),
      32766.5f / 32768, 32767.5f / 32768, 1f, Math.nextUp(1f), -1f, Math.nextDown(-1f),
      -32767.5f / 32768, 1e30f, -1e30f, Float.POSITIVE_INFINITY, Float.NEGATIVE_INFINITY,
      Float.NaN, Float.MIN_VALUE, -Float.MIN_VALUE};
    short[] want = {0, 0, 0, 2, 2, 0, -2, -2, 1, 0, 32766, 32767, 32767, 32767, -32768, -32768,
      -32768, 32767, -32768, 32767, -32768, 0, 0, 0};
    short[] got = new short[edges.length + 2];
    Vad.toPcm16(edges, 0, got, 1, edges.length);
    assertArrayEquals(want, Arrays.copyOfRange(got, 1, edges.length + 1));
    assertEquals("nothing written before the range", 0, got[0]);
    // A sweep of a million evenly spread values beyond full scale.
    float[] sweep = new float[1 << 20];
    for (int i = 0; i < sweep.length; ++i) {
      sweep[i] = (i - sweep.length / 2) * (2.5f / sweep.length);
    }
    short[] out = new short[sweep.length];
    Vad.toPcm16(sweep, 0, out, 0, sweep.length);
    for (int i = 0; i < sweep.length; ++i) {
      if (out[i] != expectedPcm16(sweep[i])) fail(sweep[i] + " gave " + out[i]);
    }
  }

  @Test
  public void floatBlocksDecideAsTheirSixteenBitConversion() throws Exception {
    float[] f = Recordings.floats(Recordings.raw(48000, "f32"));
    short[] s = new short[f.length];
    for (int i = 0; i < f.length; ++i) s[i] = expectedPcm16(f[i]);
    try (Vad a = new Vad(48000); Vad b = new Vad(48000)) {
      for (int at = 0; at + 960 <= f.length; at += 960) {
        assertEquals(b.process(s, at, 960), a.process(f, at, 960));
      }
    }
  }

  /** A listener that runs an action on each start event. */
  private static SpeechListener onStart(final Runnable action) {
    return new SpeechListener() {
      @Override
      public void onSpeechStart(long sample) {
        action.run();
      }

      @Override
      public void onSpeechEnd(long sample) {}
    };
  }

  /** Bytes the JVM allocated on this thread so far (HotSpot's counter). */
  private static long allocatedBytes() {
    return ((com.sun.management.ThreadMXBean) java.lang.management.ManagementFactory
        .getThreadMXBean()).getThreadAllocatedBytes(Thread.currentThread().getId());
  }

  @Test
  public void blocksAllocateNothingOnTheJavaHeap() throws Exception {
    final short[] shorts = Recordings.shorts(Recordings.raw(16000, "s16"));
    final byte[] bytes = Recordings.raw(16000, "s16");
    final float[] floats = Recordings.floats(Recordings.raw(16000, "f32"));
    final ByteBuffer direct = ByteBuffer.allocateDirect(bytes.length);
    direct.put(bytes);
    try (Vad vad = new Vad(16000); Vad auto = new Vad(16000, opts().auto(true).noWarmup(true));
        SpeechSegmenter seg = new SpeechSegmenter(16000, opts().auto(true).minSilenceMs(100),
            onStart(() -> {}))) {
      Call[] forms = {
        v -> {
          for (int at = 0; at + 320 <= shorts.length; at += 320) v.process(shorts, at, 320);
        },
        v -> {
          for (int at = 0; at + 640 <= bytes.length; at += 640) v.process(bytes, at, 640);
        },
        v -> {
          for (int at = 0; at + 320 <= floats.length; at += 320) v.process(floats, at, 320);
        },
        v -> {
          for (int at = 0; at + 640 <= bytes.length; at += 640) {
            direct.limit(at + 640).position(at);
            v.process(direct);
          }
        },
        v -> {
          for (int at = 0; at + 320 <= shorts.length; at += 320) seg.process(shorts, at, 320);
        },
        v -> {
          for (int at = 0; at + 320 <= shorts.length; at += 320) auto.process(shorts, at, 320);
        },
        v -> {
          for (int at = 0; at + 640 <= bytes.length; at += 640) {
            direct.limit(at + 640).position(at);
            seg.process(direct);
          }
        },
      };
      for (int i = 0; i < forms.length; ++i) {
        forms[i].on(vad);  // once to load and link everything it uses
        long before = allocatedBytes();
        forms[i].on(vad);  // about 470 blocks
        long after = allocatedBytes();
        // A single allocation per block would be 470 objects of 16 bytes or more.
        assertTrue("form " + i + " allocated " + (after - before) + " bytes",
            after - before < 4096);
      }
    }
  }
}
