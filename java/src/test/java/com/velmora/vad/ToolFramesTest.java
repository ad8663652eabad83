package com.velmora.vad;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertTrue;

import java.util.Arrays;
import org.junit.Test;

/**
 * Float samples against the velmora-vad tool on the float WAV file sox made:
 * the tool reads the file with libsndfile and converts it itself, and its
 * frame trace gives each frame's decision, which the binding returns from
 * the block that completes the frame (blocks of one sample here).
 */
public class ToolFramesTest {
  @Test
  public void floatDecisionsEqualTheToolsFrameTrace() throws Exception {
    int rate = 16000;
    String wav = Recordings.file("speech-" + rate + "-float.wav").toString();
    String csv = Recordings.run(Arrays.asList(Recordings.property("velmora.tool"), "--frames",
        "--format", "csv", "--fixed", "--attenuation", "24", "--threshold", "3", "--hangover", "3", wav));
    String[] rows = csv.trim().split("\n");
    assertEquals("file,frame,time_s,level_db,background_db,score_db,threshold_db,hangover,decision",
        rows[0]);
    float[] pcm = Recordings.floats(Recordings.raw(rate, "f32"));
    byte[] perSample = new byte[pcm.length];
    try (Vad vad = new Vad(rate)) {
      vad.setAttenuation(24);
      vad.setThreshold(3);
      vad.setHangover(3);
      for (int i = 0; i < pcm.length; ++i) perSample[i] = (byte) vad.process(pcm, i, 1);
    }
    int voice = 0;
    for (int r = 1; r < rows.length; ++r) {
      String[] f = rows[r].split(",");
      long end = Math.round(Double.parseDouble(f[2]) * rate);
      int decision = Integer.parseInt(f[8]);
      assertEquals("frame " + f[1] + " ending at sample " + end, decision,
          perSample[(int) end - 1]);
      voice += decision;
    }
    assertTrue("frames of both kinds", rows.length > 200 && voice > 20 && voice < rows.length - 20);
  }
}
