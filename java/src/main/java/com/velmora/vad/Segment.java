package com.velmora.vad;

/** One voice segment, [start, end) in samples from the stream's first sample. */
public final class Segment {
  /** The first sample of the segment. */
  public final long start;
  /** One past the last sample of the segment. */
  public final long end;

  public Segment(long start, long end) {
    this.start = start;
    this.end = end;
  }

  @Override
  public boolean equals(Object o) {
    if (!(o instanceof Segment)) return false;
    Segment s = (Segment) o;
    return s.start == start && s.end == end;
  }

  @Override
  public int hashCode() {
    return (int) (start * 31 + end);
  }

  @Override
  public String toString() {
    return "[" + start + ", " + end + ")";
  }
}
