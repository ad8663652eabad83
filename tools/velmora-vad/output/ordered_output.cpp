/*
 * Lets parallel writers share two streams while their text still arrives in slot order. The slot
 * whose index equals live_ writes straight through; the others append to their spools, which
 * finish() replays when live_ reaches them. The owner's one mutex covers both, so a slot cannot
 * become live between the test and the write. The first failure, of standard output or of a spool,
 * stays in errno_ and stops further writes to standard output.
 */
#include "output/ordered_output.h"

#include <cerrno>
#include <cstring>

namespace vtool {

// Not to be used once live_ has moved past this slot: the text would be held and never replayed.
void OutputSlot::out(std::string_view text) {
  std::lock_guard<std::mutex> lock(owner_->mu_);
  if (owner_->live_ == index_) {
    owner_->write_out(text);
  } else {
    held_out_.append(text);
    if (held_out_.error() != 0) owner_->held_failed(index_, held_out_.error());
  }
}

void OutputSlot::err(std::string_view text) {
  std::lock_guard<std::mutex> lock(owner_->mu_);
  if (owner_->live_ == index_) {
    owner_->write_err(text);
  } else {
    held_err_.append(text);
    if (held_err_.error() != 0) owner_->held_failed(index_, held_err_.error());
  }
}

void OutputSlot::flush() {
  std::lock_guard<std::mutex> lock(owner_->mu_);
  if (owner_->live_ == index_) owner_->flush_locked();
}

bool OutputSlot::failed() const { return owner_->failed(); }

OrderedOutput::OrderedOutput(std::FILE *out, std::FILE *err, std::vector<std::string> names)
    : out_(out), err_(err), names_(std::move(names)) {
  for (std::size_t i = 0; i < names_.size(); ++i) {
    // The slot's constructor is private and open to this class as a friend, which std::make_unique
    // could not use.
    slots_.push_back(std::unique_ptr<OutputSlot>(new OutputSlot(this, i)));
  }
}

void OrderedOutput::write_out(std::string_view text) {
  if (errno_ != 0 || text.empty()) return;
  // Cleared first, so that an old value is not taken for this write's error; EIO stands in when
  // none is set.
  errno = 0;
  if (std::fwrite(text.data(), 1, text.size(), out_) != text.size()) {
    errno_ = errno != 0 ? errno : EIO;
  }
}

void OrderedOutput::write_err(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), err_);
  std::fflush(err_);
}

void OrderedOutput::flush_locked() {
  if (errno_ != 0) return;
  errno = 0;
  if (std::fflush(out_) != 0) errno_ = errno != 0 ? errno : EIO;
}

void OrderedOutput::finish(std::size_t i) {
  std::lock_guard<std::mutex> lock(mu_);
  slots_[i]->done_ = true;
  // If slots 1 and 2 finish before 0, finish(0) replays both in turn and leaves live_ at 3.
  while (live_ < slots_.size() && slots_[live_]->done_) {
    ++live_;
    if (live_ >= slots_.size()) break;
    // The next slot's held output, then it writes through. Its notes on
    // stderr come first, as a slot writing through gives them before its
    // results.
    OutputSlot &next = *slots_[live_];
    const bool ok_err = next.held_err_.replay([&](const char *d, std::size_t n) {
      write_err(std::string_view(d, n));
      return true;
    });
    if (!ok_err) held_failed(live_, next.held_err_.error());
    const bool ok_out = next.held_out_.replay([&](const char *d, std::size_t n) {
      write_out(std::string_view(d, n));
      return errno_ == 0;
    });
    // With errno_ still 0 the stream took the text, so the spool itself failed.
    if (!ok_out && errno_ == 0) held_failed(live_, next.held_out_.error());
    flush_locked();
  }
  flush_locked();
}

void OrderedOutput::held_failed(std::size_t slot, int e) {
  if (errno_ != 0) return;
  errno_ = e != 0 ? e : EIO;
  held_output_failed_ = true;
  held_slot_ = slot;
}

void OrderedOutput::out_direct(std::string_view text) {
  std::lock_guard<std::mutex> lock(mu_);
  write_out(text);
}

void OrderedOutput::flush_direct() {
  std::lock_guard<std::mutex> lock(mu_);
  flush_locked();
}

bool OrderedOutput::failed() const {
  std::lock_guard<std::mutex> lock(mu_);
  return errno_ != 0;
}

// Meaningful only once failed() is true.
std::pair<std::string, std::string> OrderedOutput::failure() const {
  std::lock_guard<std::mutex> lock(mu_);
  if (held_output_failed_) {
    return {"standard output", "the output of " + names_[held_slot_] +
                                   " could not be held until its turn: " +
                                   spool_error_text(errno_)};
  }
  return {"standard output", std::string("cannot write (") + std::strerror(errno_) + ")"};
}

}  // namespace vtool
