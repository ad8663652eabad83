package com.velmora.vad;

import java.nio.ByteBuffer;

/**
 * What {@link Vad} asks of the detector behind it: {@link FixedDetector}
 * (the instance library, bit for bit {@code velmora_vad_process}) or a
 * {@link SpeechSegmenter} (the decision layer, for options and automatic
 * settings). Each checks its own arguments and state.
 */
interface Detector extends AutoCloseable {
  int process(short[] pcm, int offset, int length);

  int process(byte[] pcm, int offset, int length);

  int process(float[] pcm, int offset, int length);

  int process(ByteBuffer pcm);

  boolean isSpeech();

  void reset();

  void setAttenuation(int db);

  void setThreshold(double db);

  void setHangover(int frames);

  int getAttenuation();

  double getThreshold();

  int getHangover();

  int getSampleRate();

  int getFrameSamples();

  @Override
  void close();
}
