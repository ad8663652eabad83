package com.velmora.vad;

import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.io.InputStream;
import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.HashMap;
import java.util.List;
import java.util.Map;

/**
 * The recordings of make-recordings.sh and the programs the tests compare
 * with, named by system properties that CTest sets.
 */
final class Recordings {
  private Recordings() {}

  static String property(String name) {
    String value = System.getProperty(name);
    if (value == null || value.isEmpty()) {
      throw new IllegalStateException("system property " + name + " is not set (CTest sets it)");
    }
    return value;
  }

  static Path file(String name) {
    return Paths.get(property("velmora.recordings"), name);
  }

  /** The raw bytes of speech-RATE.s16 or speech-RATE.f32. */
  static byte[] raw(int rate, String encoding) throws IOException {
    return Files.readAllBytes(file("speech-" + rate + "." + encoding));
  }

  static short[] shorts(byte[] le) {
    short[] s = new short[le.length / 2];
    ByteBuffer.wrap(le).order(ByteOrder.LITTLE_ENDIAN).asShortBuffer().get(s);
    return s;
  }

  static float[] floats(byte[] le) {
    float[] f = new float[le.length / 4];
    ByteBuffer.wrap(le).order(ByteOrder.LITTLE_ENDIAN).asFloatBuffer().get(f);
    return f;
  }

  /** Runs a program and returns what it printed; fails on a non-zero exit. */
  static String run(List<String> command) throws IOException, InterruptedException {
    return run(command, null);
  }

  /** The same with standard input read from a file (null: none). */
  static String run(List<String> command, Path input) throws IOException, InterruptedException {
    ProcessBuilder pb = new ProcessBuilder(command);
    pb.redirectError(ProcessBuilder.Redirect.INHERIT);
    if (input != null) pb.redirectInput(input.toFile());
    Process p = pb.start();
    ByteArrayOutputStream out = new ByteArrayOutputStream();
    try (InputStream in = p.getInputStream()) {
      byte[] buf = new byte[65536];
      for (int n; (n = in.read(buf)) > 0; ) out.write(buf, 0, n);
    }
    int rc = p.waitFor();
    if (rc != 0) throw new IOException(command + " exited with " + rc);
    return new String(out.toByteArray(), StandardCharsets.UTF_8);
  }

  /** The C library's decision for each block (block_decisions), as a string of 0 and 1. */
  static String referenceDecisions(String encoding, int rate, int[] blocks, int attenuation,
      double threshold, int hangover) throws IOException, InterruptedException {
    StringBuilder list = new StringBuilder();
    for (int b : blocks) list.append(list.length() > 0 ? "," : "").append(b);
    List<String> command = new ArrayList<>();
    command.add(property("velmora.reference"));
    command.add(encoding);
    command.add(file("speech-" + rate + "." + encoding).toString());
    command.add(Integer.toString(rate));
    command.add(list.toString());
    command.add(Integer.toString(attenuation));
    command.add(Double.toString(threshold));
    command.add(Integer.toString(hangover));
    return run(command).trim();
  }

  /**
   * The decision layer's trace (decider_trace) of speech-RATE.ENCODING in
   * calls of the given lengths: decisions, segment events, the stream's end,
   * and last the settings in force.
   */
  static String deciderTrace(String encoding, int rate, int[] calls, String... options)
      throws IOException, InterruptedException {
    StringBuilder list = new StringBuilder();
    for (int c : calls) list.append(list.length() > 0 ? "," : "").append(c);
    List<String> command = new ArrayList<>();
    command.add(property("velmora.decider"));
    command.add(encoding);
    command.add(file("speech-" + rate + "." + encoding).toString());
    command.add(Integer.toString(rate));
    command.add(list.toString());
    for (String o : options) command.add(o);
    return run(command);
  }

  /** One row of the C option table as option_table printed it. */
  static final class CRow {
    final double min;
    final double max;
    final double defaultValue;
    final String rangeText;

    CRow(String[] f) {
      min = number(f[2]);
      max = number(f[3]);
      defaultValue = number(f[4]);
      rangeText = f[5];
    }
  }

  /** A number as printf's %g writes it, nan included. */
  static double number(String text) {
    return text.equals("nan") ? Double.NaN : Double.parseDouble(text);
  }

  private static Map<String, String[]> cLayer;

  /** option_table's lines, by their first two fields ("option min_speech_ms", "error -2"). */
  private static synchronized Map<String, String[]> cLayer() {
    if (cLayer == null) {
      Map<String, String[]> lines = new HashMap<>();
      try {
        List<String> command = new ArrayList<>();
        command.add(property("velmora.options"));
        for (String line : run(command).split("\n")) {
          String[] f = line.split("\t");
          lines.put(f[0] + " " + f[1], f);
        }
      } catch (IOException | InterruptedException e) {
        throw new IllegalStateException(e);
      }
      cLayer = lines;
    }
    return cLayer;
  }

  private static String[] cLine(String key) {
    String[] f = cLayer().get(key);
    if (f == null) throw new IllegalStateException("option_table printed no " + key);
    return f;
  }

  /** The C option table's row named name, read by a C client of velmora/options.h. */
  static CRow cOption(String name) {
    return new CRow(cLine("option " + name));
  }

  /** velmora_vad_strerror(code), from the C client. */
  static String cError(int code) {
    return cLine("error " + code)[2];
  }

  /** velmora_vad_number_text(value) for one of the values the C client prints. */
  static String cNumber(double value) {
    for (Map.Entry<String, String[]> e : cLayer().entrySet()) {
      if (e.getKey().startsWith("number ") && Double.parseDouble(e.getValue()[1]) == value) {
        return e.getValue()[2];
      }
    }
    throw new IllegalStateException("option_table printed no number " + value);
  }

  /** A fact the C client prints (block_max_samples, warmup_frames). */
  static int cFact(String name) {
    return Integer.parseInt(cLine("fact " + name)[2]);
  }
}
