/*
 * Splits a run's audio into voiced, unvoiced and per-segment WAV files as the voice decisions on
 * it become final. samples() queues interleaved audio and segment() queues voice spans; settle()
 * walks both queues, cutting the audio at the segment borders, and write_until() moves each
 * stretch from the queue to its files. written_ is the position of the first queued sample, so it
 * and pending_ must advance together. finish() settles the rest and closes the files, and commit()
 * is called only from Wav::close().
 */
#include "output/segment_audio.h"

#include <sndfile.h>

#include <dirent.h>
#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <cstdio>
#include <vector>

#include "cli/tool_error.h"
#include "input/sndfile_open_lock.h"
#include "output/atomic_file.h"

namespace vtool {

// A 16-bit PCM WAV file. A pipe or FIFO (nothing can be revisited) gets
// the header with open-ended sizes that sox writes on a pipe, and the
// samples after it.
class SegmentAudioWriter::Wav {
 public:
  Wav(const std::string &path, int rate, int channels, bool replace)
      : path_(path), replace_(replace) {
    try {
      file_ = std::make_unique<AtomicFile>(path);
    } catch (const InputError &e) {
      throw InputError(path + ": " + e.what());
    }
    // sf_ stays null for a target that cannot seek, and write() takes its raw path by that.
    if (!file_->seekable()) {
      stream_header(rate, channels);
      return;
    }
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    std::string error;
    {
      // libsndfile keeps the reason for a failed open in process-wide state, so the lock is held
      // until sf_strerror(nullptr) has read it.
      const std::lock_guard<std::mutex> lock(sndfile_open_lock());
      // SF_FALSE leaves the descriptor with file_, so sf_close() does not close it before
      // commit().
      sf_ = sf_open_fd(file_->fd(), SFM_WRITE, &info, SF_FALSE);
      if (sf_ == nullptr) error = sf_strerror(nullptr);
    }
    if (sf_ == nullptr) throw InputError(path + ": cannot create (" + error + ")");
  }
  ~Wav() {
    if (sf_ != nullptr) sf_close(sf_);
  }
  void write(const int16_t *interleaved, sf_count_t items) {
    if (sf_ == nullptr) {
      std::string bytes;
      bytes.reserve(static_cast<std::size_t>(items) * 2);
      for (sf_count_t i = 0; i < items; ++i) put16(bytes, static_cast<uint16_t>(interleaved[i]));
      put(bytes);
      return;
    }
    if (sf_write_short(sf_, interleaved, items) != items) {
      throw InputError(path_ + ": cannot write (" + sf_strerror(sf_) + ")");
    }
  }
  // Completes the file and puts it in place.
  void close() {
    // sf_ is cleared first so that the destructor cannot close the handle again after a throw.
    // sf_close() comes before commit() because it completes the header's sizes.
    SNDFILE *sf = sf_;
    sf_ = nullptr;
    if (sf != nullptr && sf_close(sf) != 0) {
      throw InputError(path_ + ": cannot write (close failed)");
    }
    try {
      file_->commit(replace_);
    } catch (const InputError &e) {
      throw InputError(path_ + ": " + e.what());
    }
  }

 private:
  // The sizes sox gives a WAV it cannot seek back into.
  static constexpr uint32_t kOpenEndedDataBytes = 0x7FFFF000;

  static void put16(std::string &b, uint16_t v) {
    b += static_cast<char>(v & 0xFF);
    b += static_cast<char>(v >> 8);
  }
  static void put32(std::string &b, uint32_t v) {
    put16(b, static_cast<uint16_t>(v & 0xFFFF));
    put16(b, static_cast<uint16_t>(v >> 16));
  }
  void stream_header(int rate, int channels) {
    std::string h = "RIFF";
    // The RIFF size counts what follows it: 4 bytes of "WAVE", 24 of the fmt chunk and 8 of the
    // data chunk's header make the 36.
    put32(h, kOpenEndedDataBytes + 36);
    h += "WAVEfmt ";
    put32(h, 16);
    put16(h, 1);  // PCM
    put16(h, static_cast<uint16_t>(channels));
    put32(h, static_cast<uint32_t>(rate));
    put32(h, static_cast<uint32_t>(rate * channels * 2));
    put16(h, static_cast<uint16_t>(channels * 2));
    put16(h, 16);
    h += "data";
    put32(h, kOpenEndedDataBytes);
    put(h);
  }
  void put(const std::string &bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::write(file_->fd(), bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        throw InputError(path_ + ": cannot write (" + std::strerror(n < 0 ? errno : EIO) + ")");
      }
      done += static_cast<std::size_t>(n);
    }
  }

  std::string path_;
  bool replace_;
  std::unique_ptr<AtomicFile> file_;
  SNDFILE *sf_ = nullptr;
};

std::string split_path(const std::string &dir, const std::string &name, int64_t index) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "-%04lld.wav", static_cast<long long>(index));
  return dir + "/" + name + buf;
}

bool parse_split_name(const std::string &file, std::string *name, int64_t *index) {
  // Splitting at the last dash lets the name hold dashes itself: "a-b-0007.wav" gives "a-b" and 7.
  // The 9 is the dash, at least four digits and ".wav".
  const std::size_t dash = file.find_last_of('-');
  if (dash == std::string::npos || dash == 0 || file.size() < dash + 9 ||
      file.compare(file.size() - 4, 4, ".wav") != 0) {
    return false;
  }
  const std::string digits = file.substr(dash + 1, file.size() - 4 - dash - 1);
  // Eighteen digits always fit in int64_t, so the sum below cannot overflow.
  if (digits.size() > 18) return false;
  int64_t n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + (c - '0');
  }
  *name = file.substr(0, dash);
  *index = n;
  return true;
}

namespace {

// Segment files of `name` in dir numbered beyond `last`: an earlier run's.
void remove_later_segments(const std::string &dir, const std::string &name, int64_t last) {
  // The names are gathered first and removed after closedir(), so the folder does not change under
  // readdir().
  DIR *d = ::opendir(dir.c_str());
  if (d == nullptr) throw InputError(dir + ": cannot be read (" + std::strerror(errno) + ")");
  std::vector<std::string> stale;
  while (const dirent *e = ::readdir(d)) {
    std::string of;
    int64_t index = 0;
    if (parse_split_name(e->d_name, &of, &index) && of == name && index > last) {
      stale.push_back(e->d_name);
    }
  }
  ::closedir(d);
  for (const std::string &f : stale) {
    const std::string p = dir + "/" + f;
    struct stat st {};
    // lstat() does not follow links, so a symbolic link or folder with a matching name is left
    // alone.
    if (::lstat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (::unlink(p.c_str()) != 0 && errno != ENOENT) {
      throw InputError(p + ": cannot remove an earlier run's segment (" + std::strerror(errno) +
                       ")");
    }
  }
}

}  // namespace

SegmentAudioWriter::SegmentAudioWriter(const SegmentAudioPaths &paths, int rate, int channels)
    : paths_(paths), rate_(rate), channels_(channels) {
  if (!paths.voiced.empty()) voiced_ = std::make_unique<Wav>(paths.voiced, rate, channels, true);
  if (!paths.unvoiced.empty())
    unvoiced_ = std::make_unique<Wav>(paths.unvoiced, rate, channels, true);
}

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
  // settle() asks for an empty unvoiced stretch whenever it resumes a segment. Going on here would
  // close that segment's file, and settle() would not reopen it, since split_start_ still matches.
  if (count == 0) return;
  if (!voice && split_) {
    split_->close();
    split_.reset();
  }
  std::vector<int16_t> buf(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(count));
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(count));
  // With no file for this side the stretch is still taken off the queue and counted as written.
  Wav *main = voice ? voiced_.get() : unvoiced_.get();
  if (main != nullptr) main->write(buf.data(), static_cast<sf_count_t>(buf.size()));
  if (voice && split_) split_->write(buf.data(), static_cast<sf_count_t>(buf.size()));
  written_ = end;
}

void SegmentAudioWriter::settle(int64_t settled, int64_t in_progress_start) {
  // Only queued samples can be written, so a later settled point is cut back. With a segment 100
  // to 250 and settled at 300, the loop writes 0 to 100 unvoiced, 100 to 250 as voice, then 250 to
  // 300 unvoiced.
  const int64_t available = written_ + static_cast<int64_t>(pending_.size()) / channels_;
  settled = std::min(settled, available);
  while (written_ < settled) {
    // The next voice: a final segment, or the one in progress.
    while (!segments_.empty() && segments_.front().end <= written_) segments_.pop_front();
    // Voice in progress has no end yet, so INT64_MAX lets settled bound it below. It is considered
    // only when no final segment is left.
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
    // The start identifies a segment across calls: voice in progress from 500 and the final
    // segment 500 to 900 share one file.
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
  // The -1 means no voice in progress, so the last segment must have been given to segment() by
  // now, or its unwritten samples count as unvoiced.
  settle(written_ + static_cast<int64_t>(pending_.size()) / channels_, -1);
  if (split_) split_->close();
  split_.reset();
  if (!paths_.split_dir.empty() && paths_.split_replace) {
    // This runs after the last segment file is closed, so a failure there leaves the earlier
    // files. With no segments in this run, those numbered from 1 all go.
    remove_later_segments(paths_.split_dir, paths_.split_name, split_count_);
  }
  if (voiced_) voiced_->close();
  if (unvoiced_) unvoiced_->close();
  voiced_.reset();
  unvoiced_.reset();
}

}  // namespace vtool
