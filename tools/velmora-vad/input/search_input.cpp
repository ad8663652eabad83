/*
 * Serves samples on demand to the settings search and the block runner: each read copies from a
 * held block, and an input's block is refilled once it is used up. TuneInput::open makes a fresh
 * source at each call, either decoding the path anew or walking a block already in memory from its
 * first sample. For a stream, read_lead_in takes the first samples off the DetectorInput, and
 * InputSamples must then be given both, since it replays those pieces before reading on from the
 * same input.
 */
#include "input/search_input.h"

#include <sys/stat.h>

#include <algorithm>
#include <utility>

#include "cli/tool_error.h"
#include "input/detector_input.h"

namespace vtool {
namespace {

// Hands out a block's samples from `used` on.
std::size_t copy_from(const FeedBlock &block, std::size_t *used, int16_t *left, int16_t *right,
                      std::size_t max) {
  // Needs *used <= block.size(), or the unsigned difference wraps. With 10 samples, 4 used and max
  // 8, it hands out 6.
  const std::size_t n = std::min(max, block.size() - *used);
  std::copy_n(block.left.data() + *used, n, left);
  // For a mono block, right is left unwritten.
  if (right != nullptr && block.stereo()) std::copy_n(block.right.data() + *used, n, right);
  *used += n;
  return n;
}

class InputSource : public SampleSource {
 public:
  InputSource(const std::string &path, const Options &opts)
      : input_(path, opts.input, opts.detector.detector_path), samples_(input_, {}) {}
  std::size_t read(int16_t *left, int16_t *right, std::size_t max) override {
    return samples_.read(left, right, max);
  }

 private:
  // Declared before samples_, which keeps a reference to it and so must be built after it and
  // destroyed first.
  DetectorInput input_;
  InputSamples samples_;
};

class BufferSource : public SampleSource {
 public:
  explicit BufferSource(const FeedBlock &block) : block_(block) {}
  std::size_t read(int16_t *left, int16_t *right, std::size_t max) override {
    return copy_from(block_, &used_, left, right, max);
  }

 private:
  const FeedBlock &block_;
  std::size_t used_ = 0;
};

}  // namespace

InputSamples::InputSamples(DetectorInput &input, LeadIn lead_in, bool (*stop)(void *),
                           void *stop_ctx)
    : input_(input),
      lead_in_(std::move(lead_in)),
      block_(std::make_unique<FeedBlock>()),
      stop_(stop),
      stop_ctx_(stop_ctx) {}

// Defined here because the header only forward-declares FeedBlock, and unique_ptr needs the
// complete type to delete it.
InputSamples::~InputSamples() = default;

std::size_t InputSamples::read(int16_t *left, int16_t *right, std::size_t max) {
  if (used_ == block_->size()) {
    block_->left.clear();
    block_->right.clear();
    used_ = 0;
    if (next_lead_ < lead_in_.size()) {
      // The next piece of the lead-in; each goes back once handed on.
      std::swap(*block_, lead_in_[next_lead_]);
      // The swap left the used-up block in this slot; overwriting it drops that block, so the
      // lead-in shrinks as it is handed on.
      lead_in_[next_lead_++] = FeedBlock();
    } else {
      if (stop_ && stop_(stop_ctx_)) return 0;
      if (input_.read(block_.get(), max) == 0) return 0;
    }
    // An empty lead-in piece is skipped, as returning 0 would look like the end of the input.
    if (block_->size() == 0) return read(left, right, max);
  }
  return copy_from(*block_, &used_, left, right, max);
}

bool rereadable(const std::string &path) {
  struct stat st;
  return path != "-" && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

int feed_channels(const InputInfo &info, const Options &opts) {
  return info.channels == 2 && opts.detector.detector_path == DetectorPath::kEngine &&
                 !opts.input.channel
             ? 2
             : 1;
}

TuneInput tune_input(const std::string &path, const Options &opts,
                     std::vector<TimeSpan> reference) {
  if (!rereadable(path)) {
    throw InputError(
        "standard input, a pipe or a device cannot be read more than once: give a "
        "regular file");
  }
  const DetectorInput probe(path, opts.input, opts.detector.detector_path);
  const InputInfo &info = probe.info();
  TuneInput in;
  in.name = path;
  in.rate = info.rate;
  in.block_samples = block_samples_for(opts.detector, info.rate);
  in.stereo = feed_channels(info, opts) == 2;
  // Captures copies, since open may be called after the arguments are gone.
  in.open = [path, opts] { return std::make_unique<InputSource>(path, opts); };
  in.reference = std::move(reference);
  return in;
}

LeadIn read_lead_in(DetectorInput &input, int64_t samples, bool *capped) {
  // Read in pieces, so that what is held is what came (a lead-in asked for
  // hours holds only the seconds a short stream has) and nothing held is
  // ever copied to grow.
  constexpr std::size_t kPiece = 1 << 16;
  LeadIn lead;
  *capped = false;
  int64_t held = 0, bytes = 0;
  while (held < samples) {
    // Tests for a full stereo piece (262144 bytes) before reading, as the channel count is not
    // known yet: stereo stops at exactly 8192 pieces, mono one 131072-byte piece below the bound.
    if (bytes + static_cast<int64_t>(2 * kPiece * sizeof(int16_t)) > kMaxLeadInBytes) {
      *capped = true;
      break;
    }
    FeedBlock piece;
    const auto want = static_cast<std::size_t>(std::min<int64_t>(samples - held, kPiece));
    // A read may add less than asked, so only 0 ends the piece early.
    while (piece.size() < want) {
      if (input.read(&piece, want - piece.size()) == 0) break;
    }
    if (piece.size() == 0) break;
    held += static_cast<int64_t>(piece.size());
    bytes += static_cast<int64_t>(piece.size() * (piece.stereo() ? 2 : 1) * sizeof(int16_t));
    const bool short_piece = piece.size() < want;
    lead.push_back(std::move(piece));
    if (short_piece) break;  // the input ended
  }
  return lead;
}

TuneInput buffered_tune_input(const FeedBlock &block, const std::string &name, int rate,
                              int block_samples) {
  TuneInput in;
  in.name = name;
  in.rate = rate;
  in.block_samples = block_samples;
  in.stereo = block.stereo();
  in.open = [&block] { return std::make_unique<BufferSource>(block); };
  return in;
}

}  // namespace vtool
