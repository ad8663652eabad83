package com.velmora.vad;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertNotEquals;
import static org.junit.Assert.assertTrue;

import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import org.junit.Test;

/**
 * The automatic settings and segments against velmora-vad --auto on the
 * WAV files sox made: Vad(rate, true) and a streamed SpeechSegmenter follow
 * the levels as the tool does on standard input, speechTimestamps measures
 * the whole recording first as the tool does on a file.
 */
public class ToolAutoTest {
  private static final String[] RULES = {"--min-speech", "250", "--min-silence", "300", "--pad",
    "30", "--no-warmup"};

  private static VadOptions withRules() {
    return new VadOptions().auto(true).minSpeechMs(250).minSilenceMs(300).padMs(30).noWarmup(true);
  }

  /** The C option table's default of a segment rule, as the tool's argument. */
  private static String rule(String name) {
    return Double.toString(Recordings.cOption(name).defaultValue);
  }

  /** The tool's segments, on the file or (stdin) on its bytes through standard input. */
  private static List<Segment> tool(int rate, boolean stdin, String... options) throws Exception {
    Path wav = Recordings.file("speech-" + rate + ".wav");
    List<String> command = new ArrayList<>();
    command.add(Recordings.property("velmora.tool"));
    command.add("--format");
    command.add("csv");
    command.addAll(Arrays.asList(options));
    command.add(stdin ? "-" : wav.toString());
    String[] rows = Recordings.run(command, stdin ? wav : null).trim().split("\n");
    List<String> header = Arrays.asList(rows[0].split(","));
    int start = header.indexOf("start_s");
    int end = header.indexOf("end_s");
    List<Segment> segments = new ArrayList<>();
    for (int r = 1; r < rows.length; ++r) {
      String[] f = rows[r].split(",");
      segments.add(new Segment(Math.round(Double.parseDouble(f[start]) * rate),
          Math.round(Double.parseDouble(f[end]) * rate)));
    }
    return segments;
  }

  /** Runs of voice blocks as segments, as the tool reports block decisions. */
  private static List<Segment> runs(List<Integer> decisions, int block, long total) {
    List<Segment> runs = new ArrayList<>();
    for (int b = 0; b < decisions.size(); ++b) {
      long start = (long) b * block;
      long end = Math.min(total, start + block);
      if (decisions.get(b) == 0) continue;
      if (!runs.isEmpty() && runs.get(runs.size() - 1).end == start) {
        runs.set(runs.size() - 1, new Segment(runs.get(runs.size() - 1).start, end));
      } else {
        runs.add(new Segment(start, end));
      }
    }
    return runs;
  }

  @Test
  public void automaticSettingsEqualTheTools() throws Exception {
    for (int rate : new int[] {8000, 16000, 48000}) {
      short[] pcm = Recordings.shorts(Recordings.raw(rate, "s16"));
      int block = rate / 50;
      List<Integer> decisions = new ArrayList<>();
      try (Vad vad = new Vad(rate, true)) {
        for (int at = 0; at < pcm.length; at += block) {
          decisions.add(vad.process(pcm, at, Math.min(block, pcm.length - at)));
        }
        assertNotEquals(36, vad.getAttenuation());
      }
      // The blocks' own runs: the tool without the segment rules the
      // automatic settings would choose (explicit zeros).
      assertEquals(rate + " Hz, Vad",
          tool(rate, true, "--auto", "--min-speech", "0", "--min-silence", "0", "--pad", "0"),
          runs(decisions, block, pcm.length));

      // Options: 10 ms blocks and no warm-up, block by block, on standard input.
      int tenMs = rate / 100;
      decisions.clear();
      VadOptions options = new VadOptions().auto(true).blockSamples(tenMs).noWarmup(true);
      try (Vad vad = new Vad(rate, options)) {
        for (int at = 0; at < pcm.length; at += tenMs) {
          decisions.add(vad.process(pcm, at, Math.min(tenMs, pcm.length - at)));
        }
      }
      assertEquals(rate + " Hz, Vad with options",
          tool(rate, true, "--auto", "--block-ms", "10", "--no-warmup", "--min-speech", "0",
              "--min-silence", "0", "--pad", "0"),
          runs(decisions, tenMs, pcm.length));

      SegmentCollector collect = new SegmentCollector();
      final List<Segment> streamed = collect.segments;
      try (SpeechSegmenter s = new SpeechSegmenter(rate, withRules(), collect)) {
        for (int at = 0; at < pcm.length; at += 777) {
          s.process(pcm, at, Math.min(777, pcm.length - at));
        }
        s.finish();
      }
      List<String> args = new ArrayList<>(Arrays.asList(RULES));
      args.add(0, "--auto");
      assertEquals(rate + " Hz, segmenter", tool(rate, true, args.toArray(new String[0])),
          streamed);

      List<Segment> offline = tool(rate, false, args.toArray(new String[0]));
      assertTrue(offline.size() >= 2);
      assertEquals(rate + " Hz, speechTimestamps", offline, SpeechSegmenter.speechTimestamps(pcm,
          rate, withRules()));
      // No options but a hangover of 0: the option table's segment rules,
      // given to the tool by name.
      assertEquals(rate + " Hz, speechTimestamps, hangover 0", tool(rate, false, "--auto",
          "--hangover", "0", "--min-speech", rule("min_speech_ms"), "--min-silence",
          rule("min_silence_ms"), "--pad", rule("pad_ms")), SpeechSegmenter.speechTimestamps(pcm,
          rate, new VadOptions().hangover(0)));
    }
  }
}
