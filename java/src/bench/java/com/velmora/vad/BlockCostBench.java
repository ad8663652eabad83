package com.velmora.vad;

import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.util.Arrays;

/**
 * What one block costs through the Java binding, per buffer form: the
 * median over rounds of the wall time per block, on a single thread, over
 * a minute of synthetic audio (a tone switching on and off in noise) at
 * 16 kHz in 20 ms blocks, after a warm-up that lets the JIT compile.
 *
 *   java ... com.velmora.vad.BlockCostBench [rate] [block samples] [rounds]
 */
public final class BlockCostBench {
  private interface Form {
    void run(int at, int n);
  }

  public static void main(String[] args) {
    final int rate = args.length > 0 ? Integer.parseInt(args[0]) : 16000;
    final int block = args.length > 1 ? Integer.parseInt(args[1]) : rate / 50;
    final int rounds = args.length > 2 ? Integer.parseInt(args[2]) : 7;
    final int samples = rate * 60 / block * block;
    final short[] shorts = new short[samples];
    long seed = 12345;
    for (int i = 0; i < samples; ++i) {
      seed = seed * 6364136223846793005L + 1442695040888963407L;
      double noise = ((seed >>> 40) / (double) (1L << 24) - 0.5) * 600;
      double tone = (i / rate) % 2 == 0 ? 8000 * Math.sin(2 * Math.PI * 440 * i / rate) : 0;
      shorts[i] = (short) Math.round(noise + tone);
    }
    final byte[] bytes = new byte[2 * samples];
    ByteBuffer.wrap(bytes).order(ByteOrder.LITTLE_ENDIAN).asShortBuffer().put(shorts);
    final float[] floats = new float[samples];
    for (int i = 0; i < samples; ++i) floats[i] = shorts[i] / 32768f;
    final ByteBuffer direct = ByteBuffer.allocateDirect(bytes.length);
    direct.put(bytes);

    final Vad vad = new Vad(rate);
    final SpeechSegmenter seg = new SpeechSegmenter(rate,
        new VadOptions().auto(false).blockSamples(block).minSilenceMs(300), new SpeechListener() {
          @Override
          public void onSpeechStart(long sample) {}

          @Override
          public void onSpeechEnd(long sample) {}
        });
    final Vad auto = new Vad(rate, true);
    String[] names = {"Vad short[]", "Vad byte[]", "Vad float[]", "Vad direct ByteBuffer",
      "Vad(rate, auto) short[]", "SpeechSegmenter short[]", "SpeechSegmenter byte[]"};
    Form[] forms = {
      (at, n) -> vad.process(shorts, at, n),
      (at, n) -> vad.process(bytes, 2 * at, 2 * n),
      (at, n) -> vad.process(floats, at, n),
      (at, n) -> {
        direct.limit(2 * (at + n)).position(2 * at);
        vad.process(direct);
      },
      (at, n) -> auto.process(shorts, at, n),
      (at, n) -> seg.process(shorts, at, n),
      (at, n) -> seg.process(bytes, 2 * at, 2 * n),
    };
    System.out.printf("%d Hz, blocks of %d samples, %d s of audio, median of %d rounds%n", rate,
        block, samples / rate, rounds);
    for (int f = 0; f < forms.length; ++f) {
      double[] perBlock = new double[rounds];
      for (int r = -2; r < rounds; ++r) {  // two rounds of warm-up
        vad.reset();
        seg.reset();
        auto.reset();
        long t0 = System.nanoTime();
        for (int at = 0; at < samples; at += block) forms[f].run(at, block);
        long t = System.nanoTime() - t0;
        if (r >= 0) perBlock[r] = t / (double) (samples / block);
      }
      Arrays.sort(perBlock);
      double median = perBlock[rounds / 2];
      System.out.printf("  %-26s %8.0f ns per block  %8.0f x real time%n", names[f], median,
          block * 1e9 / rate / median);
    }
    vad.close();
    seg.close();
    auto.close();
  }
}
