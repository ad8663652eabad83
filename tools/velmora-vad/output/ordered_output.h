// Standard output and standard error shared by files processed in parallel:
// each file writes to its own slot, and the slots reach the streams in the
// order of the files. The slot of the earliest unfinished file writes
// through (so its lines appear as they are decided); later ones are held
// until their turn. Write failures are recorded, not thrown.
#ifndef VELMORA_TOOL_ORDERED_OUTPUT_H
#define VELMORA_TOOL_ORDERED_OUTPUT_H

#include <cstddef>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "output/spool.h"

namespace vtool {

class OrderedOutput;

// Where one file's output goes.
class OutputSlot {
 public:
  void out(std::string_view text);
  void err(std::string_view text);
  // Makes what was written visible now when the slot is writing through.
  void flush();
  // True once writing standard output has failed (the run should stop).
  bool failed() const;

 private:
  friend class OrderedOutput;
  OutputSlot(OrderedOutput *owner, std::size_t index) : owner_(owner), index_(index) {}
  OrderedOutput *owner_;
  std::size_t index_;
  Spool held_out_, held_err_;
  bool done_ = false;
};

class OrderedOutput {
 public:
  // One slot per input, named as messages show the input.
  OrderedOutput(std::FILE *out, std::FILE *err, std::vector<std::string> names);

  OutputSlot &slot(std::size_t i) { return *slots_[i]; }
  // Marks slot i finished; the next slots' held output follows it.
  void finish(std::size_t i);

  // Output outside the files (the start and end of a JSON document), written
  // directly: before any slot starts, or after all have finished.
  void out_direct(std::string_view text);
  void flush_direct();

  bool failed() const;
  // What failed, as the subject and problem of an error line: standard
  // output that cannot be written, or the temporary file that holds a later
  // file's output.
  std::pair<std::string, std::string> failure() const;

 private:
  friend class OutputSlot;
  void write_out(std::string_view text);
  void write_err(std::string_view text);
  void flush_locked();
  // A later file's held output could not be kept: the run stops.
  void held_failed(std::size_t slot, int e);

  std::FILE *out_, *err_;
  std::vector<std::unique_ptr<OutputSlot>> slots_;
  std::size_t live_ = 0;  // the slot writing through
  mutable std::mutex mu_;
  int errno_ = 0;
  bool held_output_failed_ = false;  // errno_ is the temporary file's
  std::size_t held_slot_ = 0;        // the file whose output it held
  std::vector<std::string> names_;
};

}  // namespace vtool

#endif  // VELMORA_TOOL_ORDERED_OUTPUT_H
