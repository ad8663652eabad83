/*
 * Turns an opened file, pipe or byte stream into blocks of samples at a rate the detector
 * supports. Both constructors end in open(), which creates the decoder, settles the rate and
 * decides between one picked channel, a mono mix and two channels. read() then decodes a chunk,
 * resamples it if needed with all channels still interleaved, and passes it to select(), which
 * appends the chosen channels to the caller's block.
 */
#include "input/detector_input.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "cli/interrupt.h"
#include "cli/standard_streams.h"
#include "cli/tool_error.h"
#include "velmora/vad.h"

namespace vtool {

std::vector<int> supported_rates() {
  std::vector<int> rates;
  // The library's list ends with a 0.
  for (std::size_t i = 0; velmora_vad_supported_rate(i) != 0; ++i) {
    rates.push_back(velmora_vad_supported_rate(i));
  }
  return rates;
}

bool is_supported_rate(int rate) {
  for (int r : supported_rates()) {
    if (r == rate) return true;
  }
  return false;
}

int nearest_supported_rate(int rate) {
  const std::vector<int> rates = supported_rates();
  int best = rates.front();
  for (int r : rates) {
    // With rates in ascending order, <= lets the higher one win a tie: between 8000 and 16000, a
    // rate of 12000 is 4000 from both and gives 16000.
    if (std::abs(r - rate) <= std::abs(best - rate)) best = r;
  }
  return best;
}

DetectorInput::DetectorInput(const std::string &path, const InputOptions &opts,
                             DetectorPath detector_path) {
  info_.name = path == "-" ? "standard input" : path;
  if (path == "-") {
    // The flag is needed because descriptor 0 may by now be the /dev/null put there by
    // guard_standard_streams(), which looks open.
    if (standard_input_closed()) throw InputError("cannot read (it is closed)");
    fd_ = STDIN_FILENO;
  } else {
    if (path.empty()) throw InputError(std::string("cannot open (") + std::strerror(ENOENT) + ")");
    // Without waiting: a FIFO's writer is waited for by the first read,
    // which SIGINT ends.
    do {
      fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    } while (fd_ < 0 && errno == EINTR && !interrupt_requested());
    if (fd_ < 0) throw InputError(std::string("cannot open (") + std::strerror(errno) + ")");
    const int flags = ::fcntl(fd_, F_GETFL);
    // Back to blocking mode, so that reads wait for data instead of failing with EAGAIN.
    if (flags >= 0) (void)::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK);
    own_fd_ = true;
  }
  try {
    struct stat st {};
    if (::fstat(fd_, &st) == 0) {
      if (S_ISDIR(st.st_mode)) throw InputError("is a directory, not an audio file");
      // Only a regular file's size tells that it is empty; a pipe can report 0 with data still to
      // come.
      if (S_ISREG(st.st_mode) && st.st_size == 0) {
        throw InputError(path == "-" ? "empty input" : "empty file");
      }
    }
    stream_ = std::make_unique<InputBytes>(fd_);
    open(opts, detector_path);
  } catch (...) {
    // The destructor does not run when a constructor throws, so the descriptor is closed here,
    // after the reader that uses it is gone. Standard input is left open.
    reader_.reset();
    if (own_fd_) ::close(fd_);
    throw;
  }
}

DetectorInput::DetectorInput(std::unique_ptr<InputBytes> stream, const std::string &name,
                             const InputOptions &opts, DetectorPath detector_path)
    : stream_(std::move(stream)) {
  info_.name = name;
  open(opts, detector_path);
}

void DetectorInput::open(const InputOptions &opts, DetectorPath detector_path) {
  std::optional<RawFormat> raw;
  if (opts.raw) raw = RawFormat{opts.raw_rate, opts.raw_channels};
  reader_ = std::make_unique<SndfileDecoder>(*stream_, raw);
  info_.description = reader_->description();
  info_.source_rate = reader_->rate();
  info_.channels = reader_->channels();
  info_.rate = info_.source_rate;
  if (!is_supported_rate(info_.source_rate)) {
    if (info_.source_rate < kMinResampleRate || info_.source_rate > kMaxResampleRate) {
      throw InputError("sampling rate " + std::to_string(info_.source_rate) +
                       " Hz cannot be resampled (" + std::to_string(kMinResampleRate) + " to " +
                       std::to_string(kMaxResampleRate) + " Hz are accepted)");
    }
    info_.rate = nearest_supported_rate(info_.source_rate);
  }
  const int ch = info_.channels;
  if (opts.channel) {
    if (*opts.channel > ch) {
      throw InputError("has " + std::to_string(ch) + " channel" + (ch == 1 ? "" : "s") +
                       ", there is no channel " + std::to_string(*opts.channel));
    }
    // The option counts channels from 1, the index from 0.
    channel_ = *opts.channel - 1;
  } else if (ch > 2) {
    throw InputError("has " + std::to_string(ch) + " channels: choose one with --channel");
  } else {
    mix_ = ch == 2 && detector_path == DetectorPath::kHandle;
  }
  if (info_.resampled()) {
    // The resampler gets all ch channels, since select() picks or mixes only afterwards.
    resampler_ = std::make_unique<Resampler>(info_.source_rate, info_.rate, ch);
  }
}

DetectorInput::~DetectorInput() {
  reader_.reset();
  if (own_fd_) ::close(fd_);
}

void DetectorInput::select(const std::vector<int16_t> &s, FeedBlock *block) const {
  const auto ch = static_cast<std::size_t>(info_.channels);
  const std::size_t frames = s.size() / ch;
  if (channel_) {
    const auto c = static_cast<std::size_t>(*channel_);
    // Samples are interleaved by frame: with 4 channels and c = 2, frame 3 is at 3 * 4 + 2 = 14.
    for (std::size_t i = 0; i < frames; ++i) block->left.push_back(s[i * ch + c]);
  } else if (ch == 1) {
    block->left.insert(block->left.end(), s.begin(), s.end());
  } else if (mix_) {
    // The handle is mono: the floor of the mean, as the engine mixes.
    for (std::size_t i = 0; i < frames; ++i) {
      // The sum is formed as int, so it cannot overflow 16 bits. The shift rounds down where a
      // division would round towards zero: -3 and 0 give -2, not -1.
      block->left.push_back(static_cast<int16_t>((s[2 * i] + s[2 * i + 1]) >> 1));
    }
  } else {
    for (std::size_t i = 0; i < frames; ++i) {
      block->left.push_back(s[2 * i]);
      block->right.push_back(s[2 * i + 1]);
    }
  }
}

std::size_t DetectorInput::read(FeedBlock *block, std::size_t frames) {
  // Once the end is seen, the decoder is not asked again.
  if (ended_) return 0;
  const std::size_t before = block->size();
  if (!resampler_) {
    if (reader_->read(&decoded_, frames) == 0) {
      ended_ = true;
      return 0;
    }
    select(decoded_, block);
    return block->size() - before;
  }
  // At the source rate, about as many as give `frames` at the detector's.
  const auto want = static_cast<std::size_t>(
      std::ceil(static_cast<double>(frames) * info_.source_rate / info_.rate));
  // A chunk may yield no output from the resampler yet, and returning 0 would mean the end, so
  // decoding goes on until something is added. For 480 frames from 44100 to 48000 Hz, want is 441.
  while (block->size() == before && !ended_) {
    resampled_.clear();
    if (reader_->read(&decoded_, want > 0 ? want : 1) == 0) {
      // The empty call at the end collects what the resampler still holds; those samples go out
      // with this read, and the next one returns 0.
      resampler_->process(nullptr, 0, &resampled_);
      ended_ = true;
    } else {
      resampler_->process(decoded_.data(),
                          decoded_.size() / static_cast<std::size_t>(info_.channels), &resampled_);
    }
    select(resampled_, block);
  }
  return block->size() - before;
}

}  // namespace vtool
