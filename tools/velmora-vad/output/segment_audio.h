// The audio of the voice segments as files: the voiced and the unvoiced
// samples each concatenated into one WAV (as libfvad's example tool writes
// them), and one WAV per segment in a folder (as py-webrtcvad's example
// does). Samples are written as soon as their side is settled, so memory
// stays bounded by the post-processing delay.
#ifndef VELMORA_TOOL_SEGMENT_AUDIO_H
#define VELMORA_TOOL_SEGMENT_AUDIO_H

#include <stdint.h>

#include <deque>
#include <memory>
#include <string>

#include "run/run_records.h"

namespace vtool {

struct SegmentAudioPaths {
  std::string voiced;     // empty: not written
  std::string unvoiced;   // empty: not written
  std::string split_dir;  // empty: not written; files NAME-0001.wav, ...
  std::string split_name;
  // --force: segment files already there are replaced, and those of this
  // input beyond this run's last are removed when it ends.
  bool split_replace = false;
};

// "DIR/NAME-0007.wav" for the 7th segment.
std::string split_path(const std::string &dir, const std::string &name, int64_t index);
// The input name and segment number of a segment file's name
// ("NAME-0007.wav": NAME, 7); false for any other name.
bool parse_split_name(const std::string &file, std::string *name, int64_t *index);

class SegmentAudioWriter {
 public:
  // rate and channels (1 or 2) of the samples given. Throws InputError
  // naming the file that cannot be created.
  SegmentAudioWriter(const SegmentAudioPaths &paths, int rate, int channels);
  ~SegmentAudioWriter();
  SegmentAudioWriter(const SegmentAudioWriter &) = delete;
  SegmentAudioWriter &operator=(const SegmentAudioWriter &) = delete;

  // The next samples (right: null for mono).
  void samples(const int16_t *left, const int16_t *right, std::size_t n);
  // A final segment, in order.
  void segment(const SampleSpan &s);
  // The output before `settled` is final: the segments given, and voice from
  // in_progress_start (when not negative) up to settled.
  void settle(int64_t settled, int64_t in_progress_start);
  // Writes what is left (everything is final) and closes the files. Throws
  // InputError naming a file that could not be written.
  void finish();

  int64_t segments_written() const { return split_count_; }

 private:
  class Wav;
  void write_until(int64_t end, bool voice);

  SegmentAudioPaths paths_;
  int rate_, channels_;
  std::unique_ptr<Wav> voiced_, unvoiced_, split_;
  std::deque<int16_t> pending_;  // interleaved, from sample written_
  int64_t written_ = 0;          // samples (per channel) classified so far
  std::deque<SampleSpan> segments_;
  int64_t split_count_ = 0;
  int64_t split_start_ = -1;  // start of the segment the split file holds
};

}  // namespace vtool

#endif  // VELMORA_TOOL_SEGMENT_AUDIO_H
