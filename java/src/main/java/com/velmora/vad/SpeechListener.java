package com.velmora.vad;

/**
 * Segment events of a {@link SpeechSegmenter}, like the beginning- and
 * end-of-speech callbacks of Android's continuous speech listeners.
 * Positions count samples from the stream's first sample.
 *
 * <p>The events alternate, one pair per segment, in order: {@code
 * onSpeechStart(start)} once a segment starting at {@code start} is sure to
 * be kept, then {@code onSpeechEnd(end)} once no later audio can change its
 * end; the segment is [start, end), {@code end} one past its last sample.
 * Paired up, the events of a stream are its segments however its blocks
 * were cut. A segment still open when the stream ends gets its end from
 * {@link SpeechSegmenter#finish()}.
 *
 * <p>The methods run on the thread that calls {@code process} or
 * {@code finish}, from inside that call, as soon as the event is final.
 * They must not call the segmenter's methods that change it (those throw
 * {@link IllegalStateException}); an exception they throw comes out of the
 * {@code process} or {@code finish} call, and the rest of that call's input
 * is not processed.
 */
public interface SpeechListener {
  /** A segment starting at {@code sample} is sure to be kept. */
  void onSpeechStart(long sample);

  /** The segment opened by the latest {@link #onSpeechStart} ends at {@code sample} (exclusive). */
  void onSpeechEnd(long sample);
}
