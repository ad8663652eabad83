/*
 * Sorts a stream of samples into voiced, unvoiced and per-segment WAV files. samples() queues
 * audio in pending_, segment() queues final spans, and settle() walks from written_ to the settled
 * position, handing each stretch to write_until(), which takes it off the queue. A Wav commits its
 * AtomicFile only in close(), so finish() must be called, after the last segment, for the files
 * still open to be put in place.
 */
#include "segment_audio.h"

#include <sndfile.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "atomic_file.h"
#include "sndfile_open_lock.h"
#include "tool_error.h"

namespace vtool {

class SegmentAudioWriter::Wav {
 public:
  Wav(const std::string &path, int rate, int channels, bool replace)
      : path_(path), replace_(replace) {
    try {
      file_ = std::make_unique<AtomicFile>(path);
    } catch (const InputError &e) {
      throw InputError(path + ": " + e.what());
    }
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    std::string error;
    {
      // sf_strerror(nullptr) reads state shared across the library, so the message is fetched
      // under the same lock as the open.
      const std::lock_guard<std::mutex> lock(sndfile_open_lock());
      // SF_FALSE makes sf_close() leave the descriptor open, since it belongs to file_.
      sf_ = sf_open_fd(file_->fd(), SFM_WRITE, &info, SF_FALSE);
      if (sf_ == nullptr) error = sf_strerror(nullptr);
    }
    if (sf_ == nullptr) throw InputError(path + ": cannot create (" + error + ")");
  }
  ~Wav() {
    if (sf_ != nullptr) sf_close(sf_);
  }
  void write(const int16_t *interleaved, sf_count_t items) {
    if (sf_write_short(sf_, interleaved, items) != items) {
      throw InputError(path_ + ": cannot write (" + sf_strerror(sf_) + ")");
    }
  }
  // Completes the file and puts it in place.
  void close() {
    SNDFILE *sf = sf_;
    // Cleared first, so that the destructor does not close the handle again if an error is thrown
    // below. sf_close() completes the WAV header and therefore comes before the commit.
    sf_ = nullptr;
    if (sf_close(sf) != 0) throw InputError(path_ + ": cannot write (close failed)");
    try {
      file_->commit(replace_);
    } catch (const InputError &e) {
      throw InputError(path_ + ": " + e.what());
    }
  }

 private:
  std::string path_;
  bool replace_;
  std::unique_ptr<AtomicFile> file_;
  SNDFILE *sf_ = nullptr;
};

std::string split_path(const std::string &dir, const std::string &name, int64_t index) {
  char buf[32];
  // Four digits are a minimum: index 12345 gives -12345.wav.
  std::snprintf(buf, sizeof buf, "-%04lld.wav", static_cast<long long>(index));
  return dir + "/" + name + buf;
}

SegmentAudioWriter::SegmentAudioWriter(const SegmentAudioPaths &paths, int rate, int channels)
    : paths_(paths), rate_(rate), channels_(channels) {
  if (!paths.voiced.empty()) voiced_ = std::make_unique<Wav>(paths.voiced, rate, channels, true);
  if (!paths.unvoiced.empty())
    unvoiced_ = std::make_unique<Wav>(paths.unvoiced, rate, channels, true);
}

// Defined here because unique_ptr needs the complete Wav to delete it.
SegmentAudioWriter::~SegmentAudioWriter() = default;

void SegmentAudioWriter::samples(const int16_t *left, const int16_t *right, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    pending_.push_back(left[i]);
    if (channels_ == 2) pending_.push_back(right[i]);
  }
}

void SegmentAudioWriter::segment(const SampleSpan &s) { segments_.push_back(s); }

void SegmentAudioWriter::write_until(int64_t end, bool voice) {
  const auto count = static_cast<std::size_t>(end - written_) * static_cast<std::size_t>(channels_);
  // An empty stretch must return before the split file is closed: settle() asks for one whenever
  // it resumes a segment in progress.
  if (count == 0) return;
  if (!voice && split_) {
    split_->close();
    split_.reset();
  }
  std::vector<int16_t> buf(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(count));
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(count));
  Wav *main = voice ? voiced_.get() : unvoiced_.get();
  // Samples without a destination are still removed and counted.
  if (main != nullptr) main->write(buf.data(), static_cast<sf_count_t>(buf.size()));
  if (voice && split_) split_->write(buf.data(), static_cast<sf_count_t>(buf.size()));
  written_ = end;
}

void SegmentAudioWriter::settle(int64_t settled, int64_t in_progress_start) {
  const int64_t available = written_ + static_cast<int64_t>(pending_.size()) / channels_;
  settled = std::min(settled, available);
  while (written_ < settled) {
    // The next voice: a final segment, or the one in progress.
    while (!segments_.empty() && segments_.front().end <= written_) segments_.pop_front();
    int64_t start = -1, end = INT64_MAX;
    if (!segments_.empty()) {
      start = segments_.front().start;
      end = segments_.front().end;
    } else if (in_progress_start >= 0) {
      start = in_progress_start;
    }
    if (start < 0 || start >= settled) {
      write_until(settled, false);
      break;
    }
    write_until(std::max(written_, start), false);
    // A segment written over several calls is known by its start: in progress from 1000 and
    // settled to 1600, then final as 1000-2000, it stays in one file.
    if (!paths_.split_dir.empty() && split_start_ != start) {
      // A new segment (segments may touch: each gets its own file).
      if (split_) split_->close();
      ++split_count_;
      split_ = std::make_unique<Wav>(split_path(paths_.split_dir, paths_.split_name, split_count_),
                                     rate_, channels_, paths_.split_replace);
      split_start_ = start;
    }
    write_until(std::min(end, settled), true);
  }
}

void SegmentAudioWriter::finish() {
  // Whatever lies outside the queued segments now counts as unvoiced.
  settle(written_ + static_cast<int64_t>(pending_.size()) / channels_, -1);
  if (split_) split_->close();
  split_.reset();
  if (voiced_) voiced_->close();
  if (unvoiced_) unvoiced_->close();
  voiced_.reset();
  unvoiced_.reset();
}

}  // namespace vtool
