#include "segmenter.h"

namespace velmora {
namespace {

double samples_of(double ms, int rate) { return static_cast<double>(rate) * ms / 1000.0; }

// A sample position from a non-negative real one, rounded down.
int64_t floor_pos(double v) { return static_cast<int64_t>(v > 0.0 ? v : 0.0); }

int64_t max64(int64_t a, int64_t b) { return a > b ? a : b; }
int64_t min64(int64_t a, int64_t b) { return a < b ? a : b; }

}  // namespace

void Segmenter::set_rules(int rate_hz, double min_speech_ms, double min_silence_ms, double pad_ms) {
  min_silence_ = samples_of(min_silence_ms, rate_hz);
  min_speech_ = samples_of(min_speech_ms, rate_hz);
  pad_ = samples_of(pad_ms, rate_hz);
  update_limit();
}

void Segmenter::set_max_speech(int rate_hz, double max_speech_ms) {
  max_speech_ = samples_of(max_speech_ms, rate_hz);
  update_limit();
}

void Segmenter::update_limit() {
  // Room for the padding on both sides, and at least one sample.
  limit_ = max_speech_ > 0 ? max64(1, floor_pos(max_speech_ - 2 * pad_)) : 0;
}

void Segmenter::start(int rate_hz, double min_speech_ms, double min_silence_ms, double pad_ms,
                      Emit emit, void *ctx) {
  max_speech_ = 0;
  set_rules(rate_hz, min_speech_ms, min_silence_ms, pad_ms);
  emit_ = emit;
  ctx_ = ctx;
  pos_ = emitted_end_ = 0;
  have_open_ = open_certain_ = have_kept_ = have_gap_ = false;
  open_ = kept_ = gap_ = Span{0, 0};
  open_start_ = 0;
}

void Segmenter::push(int64_t start, int64_t end) {
  if (end <= start) return;
  pos_ = max64(pos_, end);
  if (have_open_) {
    const int64_t gap = start - open_.end;
    if (gap <= 0 || static_cast<double>(gap) < min_silence_) {
      if (gap > 0) note_gap(open_.end, start);
      open_.end = max64(open_.end, end);
      cut_long();
      settle();
      return;
    }
    have_open_ = false;
    close(open_, false);
  }
  open_ = Span{start, end};
  have_open_ = true;
  open_certain_ = false;
  have_gap_ = false;
  cut_long();
  settle();
}

void Segmenter::note_gap(int64_t start, int64_t end) {
  if (limit_ > 0 && (!have_gap_ || end - start > gap_.end - gap_.start)) {
    gap_ = Span{start, end};
    have_gap_ = true;
  }
}

void Segmenter::cut_long() {
  // The open segment is at most limit_ long before each push; one push can
  // take it past the limit by any length, so cut until it is within again.
  while (limit_ > 0 && open_.end - open_.start > limit_) {
    Span part{open_.start, open_.start + limit_};
    int64_t rest = part.end;
    if (have_gap_) {
      part.end = gap_.start;
      rest = gap_.end;
    }
    const int64_t end = open_.end;
    close(part, true);
    open_ = Span{rest, end};
    have_gap_ = false;
  }
}

void Segmenter::advance(int64_t pos) {
  pos_ = max64(pos_, pos);
  settle();
}

void Segmenter::settle() {
  // A silence of min-silence after the open segment: it can no longer be
  // bridged to the next voice.
  if (have_open_ && pos_ > open_.end && static_cast<double>(pos_ - open_.end) >= min_silence_) {
    have_open_ = false;
    close(open_, false);
  }
  // An open segment longer than min-speech will be kept: its start is final,
  // and so is the end of the kept segment before it.
  if (have_open_ && !open_certain_ && static_cast<double>(open_.end - open_.start) > min_speech_) {
    open_certain_ = true;
    if (have_kept_) {
      resolve_kept(open_.start, &open_start_);
    } else {
      open_start_ = max64(emitted_end_, floor_pos(static_cast<double>(open_.start) - pad_));
    }
  }
  // Nothing within twice the pad after the kept segment: its padding is final.
  if (have_kept_ && !have_open_ && pos_ > kept_.end &&
      static_cast<double>(pos_ - kept_.end) >= 2 * pad_) {
    int64_t unused = 0;
    resolve_kept(pos_, &unused);
  }
}

void Segmenter::emit_kept() {
  emitted_end_ = kept_.end;
  have_kept_ = false;
  emit_(ctx_, kept_.start, kept_.end);
}

// Neighbours closer than two pads split the silence: with a pad of 80, a gap of 100 gives each 50,
// while a gap of 200 gives each its full 80.
void Segmenter::resolve_kept(int64_t next_start, int64_t *padded_next_start) {
  const int64_t silence = next_start - kept_.end;
  if (static_cast<double>(silence) < 2 * pad_) {
    kept_.end += silence / 2;
    *padded_next_start = max64(0, next_start - silence / 2);
  } else {
    kept_.end = floor_pos(static_cast<double>(kept_.end) + pad_);
    *padded_next_start = floor_pos(static_cast<double>(next_start) - pad_);
  }
  emit_kept();
}

void Segmenter::close(Span s, bool keep) {
  const bool certain = open_certain_;
  open_certain_ = false;
  if (!certain && !keep && !(static_cast<double>(s.end - s.start) > min_speech_)) return;
  if (certain) {
    s.start = open_start_;
  } else if (have_kept_) {
    resolve_kept(s.start, &s.start);
  } else {
    s.start = max64(emitted_end_, floor_pos(static_cast<double>(s.start) - pad_));
  }
  kept_ = s;
  have_kept_ = true;
}

void Segmenter::finish(int64_t total_samples) {
  pos_ = max64(pos_, total_samples);
  if (have_open_) {
    if (static_cast<double>(total_samples - open_.end) < min_silence_ &&
        (limit_ <= 0 || total_samples - open_.start <= limit_)) {
      open_.end = total_samples;
    }
    have_open_ = false;
    close(open_, false);
  }
  if (have_kept_) {
    kept_.end = min64(total_samples, floor_pos(static_cast<double>(kept_.end) + pad_));
    emit_kept();
  }
}

int64_t Segmenter::settled() const {
  if (have_kept_) return kept_.end;
  // A cut may still end the open segment at its longest silence.
  if (have_open_ && open_certain_) return have_gap_ ? gap_.start : open_.end;
  const int64_t from = have_open_ ? open_.start : pos_;
  return max64(emitted_end_, floor_pos(static_cast<double>(from) - pad_));
}

int64_t Segmenter::in_progress_start() const {
  if (have_kept_) return kept_.start;
  if (have_open_ && open_certain_) return open_start_;
  return -1;
}

}  // namespace velmora
