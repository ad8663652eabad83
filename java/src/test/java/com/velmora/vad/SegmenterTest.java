package com.velmora.vad;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertTrue;

import java.nio.ByteBuffer;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.Collection;
import java.util.List;
import org.junit.Test;
import org.junit.runner.RunWith;
import org.junit.runners.Parameterized;
import org.junit.runners.Parameterized.Parameters;

/**
 * SpeechSegmenter, speechTimestamps and Vad(rate, true) against the C
 * library's decision layer (decider_trace, a C client of velmora/decisions.h):
 * the value of every call, every segment event at the call that delivered
 * it, the stream's length and the settings chosen, on generated speech at
 * three rates, for every buffer form and two ways of cutting the stream.
 */
@RunWith(Parameterized.class)
public class SegmenterTest {
  /** A configuration: its Java builder and the same as decider_trace's arguments. */
  private static final class Config {
    final String name;
    final boolean auto;
    final int block;
    final double minSpeech, minSilence, pad;
    final boolean noWarmup;
    final Integer attenuation;
    final Double threshold;
    final Integer hangover;

    Config(String name, boolean auto, int block, double minSpeech, double minSilence, double pad,
        boolean noWarmup, Integer attenuation, Double threshold, Integer hangover) {
      this.name = name;
      this.auto = auto;
      this.block = block;
      this.minSpeech = minSpeech;
      this.minSilence = minSilence;
      this.pad = pad;
      this.noWarmup = noWarmup;
      this.attenuation = attenuation;
      this.threshold = threshold;
      this.hangover = hangover;
    }

    VadOptions options() {
      VadOptions b = new VadOptions().auto(auto).blockSamples(block).minSpeechMs(minSpeech)
          .minSilenceMs(minSilence).padMs(pad).noWarmup(noWarmup);
      if (attenuation != null) b.attenuation(attenuation);
      if (threshold != null) b.threshold(threshold);
      if (hangover != null) b.hangover(hangover);
      return b;
    }

    String[] args(boolean offline) {
      return new String[] {auto ? "1" : "0", offline ? "1" : "0", Integer.toString(block),
        Double.toString(minSpeech), Double.toString(minSilence), Double.toString(pad),
        noWarmup ? "1" : "0", attenuation == null ? "-" : attenuation.toString(),
        threshold == null ? "-" : threshold.toString(),
        hangover == null ? "-" : hangover.toString()};
    }

    @Override
    public String toString() {
      return name;
    }
  }

  private static final Config[] CONFIGS = {
    new Config("auto, segment rules, no warm-up", true, 0, 250, 300, 30, true, null, null, null),
    new Config("explicit settings, 1000-sample blocks, rules", false, 1000, 100, 200, 0, false, 24,
        3.0, 3),
    new Config("auto with an explicit threshold", true, 0, 0, 0, 0, false, null, 0.0, null),
  };

  @Parameters(name = "{0} Hz, {1}")
  public static Collection<Object[]> cases() {
    List<Object[]> cases = new ArrayList<>();
    for (int rate : new int[] {8000, 16000, 48000}) {
      for (Config c : CONFIGS) cases.add(new Object[] {rate, c});
    }
    return cases;
  }

  private final int rate;
  private final Config config;

  public SegmenterTest(int rate, Config config) {
    this.rate = rate;
    this.config = config;
  }

  private int[][] callings() {
    return new int[][] {{rate / 50}, {1, 7, 0, 333, 4099, rate / 100, 2500}};
  }

  /** One buffer form: processes samples [at, at + n) of the recording. */
  private interface Form {
    int process(SpeechSegmenter s, int at, int n);
  }

  /** Records the events as decider_trace prints them. */
  private static final class Trace implements SpeechListener {
    final StringBuilder text = new StringBuilder();

    @Override
    public void onSpeechStart(long sample) {
      text.append('s').append(sample).append('\n');
    }

    @Override
    public void onSpeechEnd(long sample) {
      text.append('e').append(sample).append('\n');
    }
  }

  private String trace(Form form, int samples, int[] calls) {
    Trace t = new Trace();
    try (SpeechSegmenter s = new SpeechSegmenter(rate, config.options(), t)) {
      for (int at = 0, i = 0; at < samples; ++i) {
        int n = Math.min(calls[i % calls.length], samples - at);
        int d = form.process(s, at, n);  // (its events come first)
        t.text.append('d').append(d).append('\n');
        at += n;
      }
      t.text.append('f').append(s.finish()).append('\n');
      t.text.append(settings(s.getAttenuation(), s.getThreshold(), s.getHangover()));
    }
    return t.text.toString();
  }

  private static String settings(int attenuation, double threshold, int hangover) {
    return "a" + attenuation + " t" + threshold + " h" + hangover + "\n";
  }

  /**
   * decider_trace's output as the Java listener gives it (an end event
   * without its start, which the start event before it gave) and its
   * settings line in Java's number format.
   */
  private static String reference(String text) {
    int last = text.lastIndexOf('\n', text.length() - 2) + 1;
    String[] a = text.substring(last).trim().split(" ");
    StringBuilder events = new StringBuilder();
    for (String line : text.substring(0, last).split("\n")) {
      events.append(line.startsWith("e") ? "e" + line.substring(line.indexOf(',') + 1) : line)
          .append('\n');
    }
    return events + settings(Integer.parseInt(a[0].substring(1)),
        Double.parseDouble(a[1].substring(1)), Integer.parseInt(a[2].substring(1)));
  }

  private static int events(String trace) {
    int n = 0;
    for (String line : trace.split("\n")) n += line.startsWith("e") ? 1 : 0;
    return n;
  }

  @Test
  public void everyFormTracesAsTheCLibrary() throws Exception {
    byte[] le = Recordings.raw(rate, "s16");
    int samples = le.length / 2;
    final short[] shorts = Recordings.shorts(le);
    final byte[] bytes = new byte[le.length + 1];
    System.arraycopy(le, 0, bytes, 1, le.length);
    final ByteBuffer direct = ByteBuffer.allocateDirect(le.length);
    direct.put(le);
    final float[] floats = Recordings.floats(Recordings.raw(rate, "f32"));
    for (int[] calls : callings()) {
      String which = Arrays.toString(calls);
      String expected = reference(Recordings.deciderTrace("s16", rate, calls, config.args(false)));
      assertTrue("segments in " + expected, events(expected) >= 2);
      assertEquals("short[] " + which, expected,
          trace((s, at, n) -> s.process(shorts, at, n), samples, calls));
      assertEquals("byte[] " + which, expected,
          trace((s, at, n) -> s.process(bytes, 1 + 2 * at, 2 * n), samples, calls));
      assertEquals("direct ByteBuffer " + which, expected, trace((s, at, n) -> {
        direct.limit(2 * (at + n)).position(2 * at);
        return s.process(direct);
      }, samples, calls));
      String expectedFloat = reference(Recordings.deciderTrace("f32", rate, calls,
          config.args(false)));
      assertEquals("float[] " + which, expectedFloat,
          trace((s, at, n) -> s.process(floats, at, n), floats.length, calls));
    }
  }

  @Test
  public void speechTimestampsMeasureTheWholeRecordingFirst() throws Exception {
    short[] pcm = Recordings.shorts(Recordings.raw(rate, "s16"));
    StringBuilder expected = new StringBuilder();
    for (String line : Recordings.deciderTrace("s16", rate, new int[] {pcm.length},
        config.args(config.auto)).split("\n")) {
      if (line.startsWith("e")) {
        String[] se = line.substring(1).split(",");
        expected.append(new Segment(Long.parseLong(se[0]), Long.parseLong(se[1])));
      }
    }
    StringBuilder got = new StringBuilder();
    for (Segment s : SpeechSegmenter.speechTimestamps(pcm, rate, config.options())) got.append(s);
    assertEquals(expected.toString(), got.toString());
    assertTrue(got.length() > 0);
  }

  /** The paired events of a stream cut as calls says, checking that they alternate. */
  private List<Segment> paired(final short[] pcm, int[] calls) {
    final List<Segment> segments = new ArrayList<>();
    final StringBuilder wrong = new StringBuilder();
    SpeechListener pair = new SpeechListener() {
      private long start = -1;

      @Override
      public void onSpeechStart(long sample) {
        long last = segments.isEmpty() ? 0 : segments.get(segments.size() - 1).end;
        if (start >= 0 || sample < last) wrong.append(" start ").append(sample);
        start = sample;
      }

      @Override
      public void onSpeechEnd(long sample) {
        if (start < 0 || sample <= start || sample > pcm.length) {
          wrong.append(" end ").append(sample);
        }
        segments.add(new Segment(start, sample));
        start = -1;
      }
    };
    try (SpeechSegmenter s = new SpeechSegmenter(rate, config.options(), pair)) {
      for (int at = 0, i = 0; at < pcm.length; ++i) {
        int n = Math.min(calls[i % calls.length], pcm.length - at);
        s.process(pcm, at, n);
        at += n;
      }
      assertEquals(pcm.length, s.finish());
    }
    assertEquals("events out of order:" + wrong, "", wrong.toString());
    return segments;
  }

  @Test
  public void listenerEventsPairIntoTheSameSegmentsHoweverTheBlocksAreCut() throws Exception {
    short[] pcm = Recordings.shorts(Recordings.raw(rate, "s16"));
    List<Segment> whole = paired(pcm, new int[] {pcm.length});
    assertTrue("segments: " + whole, whole.size() >= 2);
    int[][] cuts = {{1}, {rate / 50}, {1, 7, 0, 333, 4099, rate / 100, 2500},
      {3 * SpeechSegmenter.BLOCK_MAX_SAMPLES + 1}};
    for (int[] calls : cuts) assertEquals(Arrays.toString(calls), whole, paired(pcm, calls));
    // With fixed settings a stream is decided as the whole recording is;
    // with automatic settings the offline entry point measures the whole
    // recording first, the stream follows it as it goes (both against the
    // tool in ToolAutoTest).
    if (!config.auto) {
      assertEquals(SpeechSegmenter.speechTimestamps(pcm, rate, config.options()), whole);
    }
  }

  @Test
  public void vadWithOptionsDecidesAsTheDecisionLayer() throws Exception {
    short[] pcm = Recordings.shorts(Recordings.raw(rate, "s16"));
    int[] calls = callings()[1];
    StringBuilder expected = new StringBuilder();
    String trace = Recordings.deciderTrace("s16", rate, calls, config.args(false));
    for (String line : trace.split("\n")) {
      if (line.startsWith("d")) expected.append(line.charAt(1));
    }
    StringBuilder got = new StringBuilder();
    try (Vad vad = new Vad(rate, config.options())) {
      for (int at = 0, i = 0; at < pcm.length; ++i) {
        int n = Math.min(calls[i % calls.length], pcm.length - at);
        got.append(vad.process(pcm, at, n));
        at += n;
      }
    }
    assertEquals(expected.toString(), got.toString());
  }

  @Test
  public void vadWithAutomaticSettingsDecidesAsTheDecisionLayer() throws Exception {
    if (!config.auto || config.threshold != null) return;  // Vad(rate, true): nothing else set
    short[] pcm = Recordings.shorts(Recordings.raw(rate, "s16"));
    int[] calls = callings()[1];
    String[] ref = reference(Recordings.deciderTrace("s16", rate, calls, "1", "0", "0", "0", "0",
        "0", "0")).split("\n");
    StringBuilder expected = new StringBuilder();
    for (String line : ref) if (line.startsWith("d")) expected.append(line.charAt(1));
    StringBuilder got = new StringBuilder();
    try (Vad vad = new Vad(rate, true)) {
      for (int at = 0, i = 0; at < pcm.length; ++i) {
        int n = Math.min(calls[i % calls.length], pcm.length - at);
        got.append(vad.process(pcm, at, n));
        at += n;
      }
      assertEquals(expected.toString(), got.toString());
      // The settings chosen are the C layer's at the same point (its last
      // line is after finish, which decides only the last short block).
      assertEquals(ref[ref.length - 1],
          settings(vad.getAttenuation(), vad.getThreshold(), vad.getHangover()).trim());
      assertTrue("the automatic settings chose something else than the defaults",
          vad.getAttenuation() != 36 || vad.getThreshold() != Vad.defaultThreshold(rate));
    }
  }
}
