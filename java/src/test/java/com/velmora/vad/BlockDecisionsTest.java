package com.velmora.vad;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertTrue;

import java.nio.ByteBuffer;
import java.util.ArrayList;
import java.util.Collection;
import java.util.List;
import org.junit.Test;
import org.junit.runner.RunWith;
import org.junit.runners.Parameterized;
import org.junit.runners.Parameterized.Parameters;

/**
 * Every buffer form against the C library (block_decisions, a C client of
 * libvelmora_vad), block by block on generated speech, at every rate (three
 * settings at 8, 16 and 48 kHz, the default ones at the others), with three
 * ways of cutting the stream into blocks: one frame, 20 ms, and a cycle of
 * odd lengths (with an empty block and blocks longer than the binding's
 * conversion buffer).
 */
@RunWith(Parameterized.class)
public class BlockDecisionsTest {
  @Parameters(name = "{0} Hz, attenuation {1}, threshold {2}, hangover {3}")
  public static Collection<Object[]> cases() {
    List<Object[]> cases = new ArrayList<>();
    for (int rate : Vad.supportedRates()) {
      cases.add(new Object[] {rate, 36, Vad.defaultThreshold(rate), 45});
      if (rate == 8000 || rate == 16000 || rate == 48000) {
        cases.add(new Object[] {rate, 24, 3.0, 3});
        cases.add(new Object[] {rate, 12, -2.5, 0});
      }
    }
    return cases;
  }

  private final int rate;
  private final int attenuation;
  private final double threshold;
  private final int hangover;

  public BlockDecisionsTest(int rate, int attenuation, double threshold, int hangover) {
    this.rate = rate;
    this.attenuation = attenuation;
    this.threshold = threshold;
    this.hangover = hangover;
  }

  private int[][] blockings() {
    return new int[][] {
      {Vad.frameSamples(rate)}, {rate / 50}, {1, 7, 0, 333, 4099, rate / 100, 2500},
    };
  }

  private Vad detector() {
    Vad vad = new Vad(rate);
    vad.setAttenuation(attenuation);
    vad.setThreshold(threshold);
    vad.setHangover(hangover);
    return vad;
  }

  /** One buffer form: processes samples [at, at + n) of the recording. */
  private interface Form {
    int process(Vad vad, int at, int n);
  }

  private String decisions(Form form, int samples, int[] blocks) {
    StringBuilder s = new StringBuilder();
    try (Vad vad = detector()) {
      for (int at = 0, i = 0; at < samples; ++i) {
        int n = Math.min(blocks[i % blocks.length], samples - at);
        int d = form.process(vad, at, n);
        assertEquals(d == 1, vad.isSpeech());
        s.append((char) ('0' + d));
        at += n;
      }
    }
    return s.toString();
  }

  @Test
  public void sixteenBitFormsDecideAsTheCLibrary() throws Exception {
    byte[] le = Recordings.raw(rate, "s16");
    int samples = le.length / 2;
    // The samples away from the start of each array or buffer: at an odd
    // byte offset for the byte forms, in a big-endian direct buffer (the
    // samples are little-endian whatever the buffer's order).
    final short[] shorts = new short[samples + 3];
    System.arraycopy(Recordings.shorts(le), 0, shorts, 3, samples);
    final byte[] bytes = new byte[le.length + 1];
    System.arraycopy(le, 0, bytes, 1, le.length);
    final ByteBuffer direct = ByteBuffer.allocateDirect(bytes.length);
    direct.put(bytes);
    final ByteBuffer heap = ByteBuffer.wrap(bytes);

    for (int[] blocks : blockings()) {
      String expected = Recordings.referenceDecisions("s16", rate, blocks, attenuation, threshold,
          hangover);
      assertTrue("the recording has voice and silence", expected.contains("0")
          && expected.contains("1"));
      String which = java.util.Arrays.toString(blocks);
      assertEquals("short[] " + which, expected,
          decisions((vad, at, n) -> vad.process(shorts, 3 + at, n), samples, blocks));
      assertEquals("byte[] " + which, expected,
          decisions((vad, at, n) -> vad.process(bytes, 1 + 2 * at, 2 * n), samples, blocks));
      assertEquals("direct ByteBuffer " + which, expected, decisions((vad, at, n) -> {
        direct.limit(1 + 2 * (at + n)).position(1 + 2 * at);
        int d = vad.process(direct);
        assertEquals("position left as it was", 1 + 2 * at, direct.position());
        return d;
      }, samples, blocks));
      assertEquals("heap ByteBuffer " + which, expected, decisions((vad, at, n) -> {
        heap.limit(1 + 2 * (at + n)).position(1 + 2 * at);
        return vad.process(heap.slice());
      }, samples, blocks));
    }
  }

  @Test
  public void floatSamplesDecideAsTheCLibraryConvertingAsTheTool() throws Exception {
    final float[] floats = Recordings.floats(Recordings.raw(rate, "f32"));
    for (int[] blocks : blockings()) {
      String expected = Recordings.referenceDecisions("f32", rate, blocks, attenuation, threshold,
          hangover);
      assertTrue(expected.contains("0") && expected.contains("1"));
      assertEquals("float[] " + java.util.Arrays.toString(blocks), expected,
          decisions((vad, at, n) -> vad.process(floats, at, n), floats.length, blocks));
    }
  }
}
