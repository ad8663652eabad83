package com.velmora.vad;

import java.util.ArrayList;
import java.util.List;

/** A listener that keeps each finished segment, in order. */
final class SegmentCollector implements SpeechListener {
  final List<Segment> segments = new ArrayList<>();
  private long start;

  @Override
  public void onSpeechStart(long sample) {
    start = sample;
  }

  @Override
  public void onSpeechEnd(long sample) {
    segments.add(new Segment(start, sample));
  }
}
