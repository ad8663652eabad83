package com.velmora.vad;

/**
 * Segment events of a {@link SpeechSegmenter}, like the beginning- and
 * end-of-speech callbacks of Android's speech listeners. Positions count
 * samples from the stream's first sample; a segment is [start, end).
 *
 * <p>The methods run on the thread that calls {@code process} or
 * {@code finish}, from inside that call, as soon as the event is final: for
 * each segment, {@code onSpeechStart} once it is sure to be kept, then
 * {@code onSpeechEnd} once no later audio can change its end. They must not
 * call the segmenter's methods that change it (those throw
 * {@link IllegalStateException}); an exception they throw comes out of the
 * {@code process} or {@code finish} call, and the rest of that call's input
 * is not processed.
 */
public interface SpeechListener {
  /** A segment starting at sample {@code start} is sure to be kept. */
  void onSpeechStart(long start);

  /** The segment [start, end) is final. */
  void onSpeechEnd(long start, long end);
}
