import com.velmora.vad.SpeechListener;
import com.velmora.vad.SpeechSegmenter;
import com.velmora.vad.Vad;
import com.velmora.vad.VadOptions;
import java.nio.ByteBuffer;

/**
 * A small program over every class of the binding, as an app shrunk by R8
 * or ProGuard uses it: it prints what each call gave, so that the shrunk
 * program can be compared with the program as compiled.
 */
public class ShrinkProbe {
  /** Two seconds of quiet noise with a loud burst in the middle. */
  private static short[] signal(int rate) {
    short[] pcm = new short[2 * rate];
    int x = 12345;
    for (int i = 0; i < pcm.length; ++i) {
      x = x * 1103515245 + 12345;
      int amplitude = i > rate / 2 && i < rate * 3 / 2 ? 8000 : 40;
      pcm[i] = (short) ((x >> 16) % amplitude);
    }
    return pcm;
  }

  public static void main(String[] args) {
    short[] pcm = signal(16000);
    StringBuilder out = new StringBuilder();
    out.append("version ").append(Vad.version()).append(" rates ")
        .append(Vad.supportedRates().length).append(" frame ").append(Vad.frameSamples(16000))
        .append('\n');
    try (Vad v = new Vad(16000)) {
      out.append("fixed ").append(v.process(pcm)).append(v.process(new byte[640]))
          .append(v.process(new float[320])).append(v.process(ByteBuffer.allocateDirect(640)))
          .append('\n');
      try {
        v.setAttenuation(500);
      } catch (IllegalArgumentException e) {
        out.append(e.getMessage()).append('\n');
      }
    }
    try (Vad v = new Vad(16000, new VadOptions().mode(2))) {
      for (int at = 0; at < pcm.length; at += 320) out.append(v.process(pcm, at, 320));
      out.append('\n');
    }
    final StringBuilder events = new StringBuilder();
    SpeechListener listener = new SpeechListener() {
      @Override
      public void onSpeechStart(long sample) {
        events.append(" start ").append(sample);
      }

      @Override
      public void onSpeechEnd(long sample) {
        events.append(" end ").append(sample);
      }
    };
    try (SpeechSegmenter s = new SpeechSegmenter(16000, null, listener)) {
      s.process(pcm);
      s.finish();
      try {
        s.process(pcm);
      } catch (IllegalStateException e) {
        out.append(e.getMessage()).append('\n');
      }
    }
    out.append("events").append(events).append('\n');
    out.append("segments ").append(SpeechSegmenter.speechTimestamps(pcm, 16000, null))
        .append('\n');
    System.out.print(out);
  }
}
