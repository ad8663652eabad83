package com.velmora.vad;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertNotEquals;
import static org.junit.Assert.assertTrue;

import java.util.ArrayList;
import java.util.List;
import org.junit.Test;

/**
 * Good by default, explicit settings win, presets: speechTimestamps and a
 * streamed SpeechSegmenter with no options, with each automatically chosen
 * or defaulted setting given explicitly (0 included), and with each preset,
 * against the C library's decision layer (decider_trace) given the same
 * settings, on the 16 kHz recording (1.6 s of noise, a sentence, a pause, a
 * sentence, a pause).
 */
public class DefaultsTest {
  private static final int RATE = 16000;

  /** The option table's defaults, as decider_trace's arguments. */
  private static String ms(String option) {
    return Double.toString(Recordings.cOption(option).defaultValue);
  }

  /** One case: the Java options and the C decider's arguments for the same. */
  private static final class Case {
    final String what;
    final VadOptions options;
    final String[] args;
    final boolean changes;

    /** args: auto, block, min speech, min silence, pad, no warm-up, att, thr, hang, mode, max. */
    Case(String what, VadOptions options, boolean changes, String... args) {
      this.what = what;
      this.options = options;
      this.changes = changes;
      this.args = args;
    }
  }

  /** The defaults' arguments with some replaced: index, value, index, value... */
  private static String[] defaults(Object... replace) {
    String[] a = {"1", "0", ms("min_speech_ms"), ms("min_silence_ms"), ms("pad_ms"), "0", "-", "-",
      "-", ms("mode").replace(".0", ""), ms("max_speech_ms")};
    for (int i = 0; i < replace.length; i += 2) a[(Integer) replace[i]] = replace[i + 1].toString();
    return a;
  }

  private static VadOptions o() {
    return new VadOptions();
  }

  private static final Case[] CASES = {
    new Case("no options", null, false, defaults()),
    new Case("empty options", o(), false, defaults()),
    new Case("fixed settings", o().auto(false), true, defaults(0, "0")),
    new Case("min speech 0", o().minSpeechMs(0), false, defaults(2, "0")),
    new Case("min silence 0", o().minSilenceMs(0), false, defaults(3, "0")),
    new Case("min silence 2 s", o().minSilenceMs(2000), true, defaults(3, "2000")),
    new Case("pad 0", o().padMs(0), true, defaults(4, "0")),
    // On this recording the speech model's gate closes where the hangover
    // (or the lower threshold) would have let voice through: the same
    // segments either way.
    new Case("hangover 0", o().hangover(0), false, defaults(8, "0")),
    new Case("attenuation 0 (the bypass)", o().attenuation(0), true, defaults(6, "0")),
    new Case("threshold 0", o().threshold(0), false, defaults(7, "0.0")),
    new Case("threshold 12", o().threshold(12), false, defaults(7, "12.0")),
    new Case("max speech 400 ms", o().maxSpeechMs(400), true, defaults(10, "400.0")),
    new Case("max speech 0", o().maxSpeechMs(0), false, defaults(10, "0.0")),
    new Case("mode 0", o().mode(0), false, defaults(9, "0")),
    new Case("mode 1", o().mode(1), false, defaults(9, "1")),
    new Case("mode 2", o().mode(2), false, defaults(9, "2")),
    new Case("mode 3", o().mode(3), false, defaults(9, "3")),
    new Case("mode 3, fixed settings", o().mode(3).auto(false), true, defaults(0, "0", 9, "3")),
    new Case("10 ms blocks", o().blockSamples(160), false, defaults(1, "160")),
  };

  /** decider_trace's segments for args, the whole recording measured first when offline. */
  private static List<Segment> reference(String[] args, boolean offline, int[] calls)
      throws Exception {
    boolean auto = args[0].equals("1");
    String[] full = new String[args.length + 1];
    full[0] = args[0];
    full[1] = offline && auto ? "1" : "0";
    System.arraycopy(args, 1, full, 2, args.length - 1);
    List<Segment> segments = new ArrayList<>();
    for (String line : Recordings.deciderTrace("s16", RATE, calls, full).split("\n")) {
      if (line.startsWith("e")) {
        String[] se = line.substring(1).split(",");
        segments.add(new Segment(Long.parseLong(se[0]), Long.parseLong(se[1])));
      }
    }
    return segments;
  }

  private static long voice(List<Segment> segments) {
    long n = 0;
    for (Segment s : segments) n += s.end - s.start;
    return n;
  }

  @Test
  public void everySettingGivenExplicitlyWinsZeroIncluded() throws Exception {
    short[] pcm = Recordings.shorts(Recordings.raw(RATE, "s16"));
    int[] whole = {pcm.length};
    List<Segment> byDefault = SpeechSegmenter.speechTimestamps(pcm, RATE, null);
    long[] modeVoice = new long[4];
    for (Case c : CASES) {
      List<Segment> got = SpeechSegmenter.speechTimestamps(pcm, RATE, c.options);
      assertEquals(c.what, reference(c.args, true, whole), got);
      if (c.changes) assertNotEquals(c.what + " changes the segments", byDefault, got);
      if (c.what.matches("mode \\d")) modeVoice[c.what.charAt(5) - '0'] = voice(got);
    }
    for (int m = 1; m < 4; ++m) {
      assertTrue("mode " + m + " keeps no more voice than mode " + (m - 1),
          modeVoice[m] <= modeVoice[m - 1]);
    }
  }

  @Test
  public void aStreamWithNoOptionsIsTheCLayersWithTheTablesDefaults() throws Exception {
    short[] pcm = Recordings.shorts(Recordings.raw(RATE, "s16"));
    int[] calls = {RATE / 50};
    SegmentCollector collect = new SegmentCollector();
    try (SpeechSegmenter s = new SpeechSegmenter(RATE, null, collect)) {
      for (int at = 0; at < pcm.length; at += calls[0]) {
        s.process(pcm, at, Math.min(calls[0], pcm.length - at));
      }
      s.finish();
    }
    List<Segment> streamed = collect.segments;
    assertEquals(reference(defaults(), false, calls), streamed);
    // The leading 1.6 s of noise is not speech (the fixed settings' warm-up
    // calls it voice from the first sample).
    assertTrue("segments: " + streamed, streamed.size() >= 2 && streamed.get(0).start > RATE);
    assertTrue(SpeechSegmenter.speechTimestamps(pcm, RATE, null).get(0).start > RATE);
    assertEquals(0, SpeechSegmenter.speechTimestamps(pcm, RATE, o().auto(false)).get(0).start);
  }
}
