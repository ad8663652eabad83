import com.velmora.vad.SpeechListener;
import com.velmora.vad.SpeechSegmenter;
import com.velmora.vad.Vad;
import com.velmora.vad.VadOptions;
import java.io.IOException;
import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.nio.file.Files;
import java.nio.file.Paths;

/**
 * A small program over every class of the binding, as an app shrunk by R8
 * or ProGuard uses it: it prints what each call gave, so that the shrunk
 * program can be compared with the program as compiled.
 *
 * <pre>java ShrinkProbe speech-16000.s16</pre>   (16-bit little-endian samples at 16 kHz)
 */
public class ShrinkProbe {
  public static void main(String[] args) throws IOException {
    byte[] raw = Files.readAllBytes(Paths.get(args[0]));
    short[] pcm = new short[raw.length / 2];
    ByteBuffer.wrap(raw).order(ByteOrder.LITTLE_ENDIAN).asShortBuffer().get(pcm);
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
      for (int at = 0; at + 320 <= pcm.length; at += 320) out.append(v.process(pcm, at, 320));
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
