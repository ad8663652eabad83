// Segment rules after the detector's decisions, with the semantics of
// silero-vad's get_speech_timestamps (min_speech_duration_ms,
// min_silence_duration_ms, speech_pad_ms, max_speech_duration_s) in its
// order: bridging and cutting long segments, dropping, padding, on a stream. Voice goes in as it is
// decided (a block at a time, or whole segments), silence as the position reached; segments come
// out as soon as they are final, and settled() says up to where the output is known.
#ifndef VELMORA_DECISIONS_SEGMENTER_H
#define VELMORA_DECISIONS_SEGMENTER_H

#include <stdint.h>

namespace velmora {

class Segmenter {
 public:
  // Receives each final segment [start, end).
  using Emit = void (*)(void *ctx, int64_t start, int64_t end);

  // A new stream with the rules in milliseconds at rate_hz.
  void start(int rate_hz, double min_speech_ms, double min_silence_ms, double pad_ms, Emit emit,
             void *ctx);
  // New rules for what follows, keeping the stream.
  void set_rules(int rate_hz, double min_speech_ms, double min_silence_ms, double pad_ms);
  // The longest segment, padding included, in milliseconds (0: no limit,
  // the default after start). Segments longer than this less twice the pad
  // are cut at the longest silence bridged inside them since they started,
  // or at that limit (velmora/decisions.h, velmora_vad_decider_set_max_speech).
  void set_max_speech(int rate_hz, double max_speech_ms);
  // Voice in [start, end): in order, not before earlier voice; voice
  // touching the previous voice continues it. Empty spans are ignored.
  void push(int64_t start, int64_t end);
  // The input has reached pos with no voice since the last push.
  void advance(int64_t pos);
  // The end of the input, total_samples long: emits what is left.
  void finish(int64_t total_samples);

  // Output before this position is final: the segments emitted, and voice
  // from in_progress_start() (when it is not negative) up to here.
  int64_t settled() const;
  int64_t in_progress_start() const;

 private:
  struct Span {
    int64_t start;
    int64_t end;
  };
  void settle();
  void close(Span s, bool keep);  // a bridged segment, to be dropped (unless keep) or padded
  void note_gap(int64_t start, int64_t end);
  void cut_long();
  void update_limit();
  void resolve_kept(int64_t next_start, int64_t *padded_next_start);
  void emit_kept();

  double min_silence_, min_speech_, pad_;  // in samples
  double max_speech_;                      // in samples, 0: no limit
  int64_t limit_;                          // longest open segment before padding, 0: no limit
  Emit emit_;
  void *ctx_;
  int64_t pos_;          // how far the input has been seen
  int64_t emitted_end_;  // end of the last emitted segment
  bool have_open_;       // a segment being bridged
  bool open_certain_;    // longer than min-speech: it will be kept
  bool have_kept_;       // kept, start padded, end waiting for the next one
  Span open_;
  int64_t open_start_;  // its padded start, once certain
  Span kept_;
  // With a limit: the longest silence bridged in the open segment since it
  // started (or was last cut), where a cut would fall.
  bool have_gap_;
  Span gap_;
};

}  // namespace velmora

#endif  // VELMORA_DECISIONS_SEGMENTER_H
