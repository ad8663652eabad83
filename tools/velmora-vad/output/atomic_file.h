// An output file that appears whole or not at all: written to a temporary
// file in the same folder and renamed over its path once complete, so that a
// failed run leaves what was there before and no half file. Outputs that are
// not regular files (a device such as /dev/null or /dev/stdout, a FIFO) are
// written in place, as nothing can be renamed over them.
#ifndef VELMORA_TOOL_ATOMIC_FILE_H
#define VELMORA_TOOL_ATOMIC_FILE_H

#include <cstddef>
#include <string>

namespace vtool {

// The path a write to `path` lands on: symbolic links followed as far as
// they lead (a link to a file not yet there gives that file).
std::string written_path(const std::string &path);

// Removes every temporary file of this process that is not yet in place.
// Async-signal-safe: the terminating signals' handler calls it.
void remove_temporaries_now();

// Temporary files ".velmora-PID-N" (and the older ".NAME.velmora-PID-N") in
// folder `dir` whose process no longer exists: left by a killed run. Removes
// them; returns how many. Each folder is swept once per run.
std::size_t sweep_stale_temporaries(const std::string &dir);

class AtomicFile {
 public:
  // Creates the temporary file beside path (after following symbolic links,
  // so that a link keeps pointing at the new file). A file it replaces
  // gives it its mode, and its owner and group where the tool may set them;
  // a new file gets the mode a plain create gives (the umask's). A FIFO
  // without a reader is waited for until SIGINT. Throws InputError
  // "cannot create (REASON)".
  explicit AtomicFile(const std::string &path);
  // Removes the temporary file unless commit() succeeded.
  ~AtomicFile();
  AtomicFile(const AtomicFile &) = delete;
  AtomicFile &operator=(const AtomicFile &) = delete;

  // The descriptor to write to (owned; closed by commit or the destructor).
  int fd() const { return fd_; }
  // False for a pipe or FIFO written in place: the bytes go out in order and
  // nothing written can be revisited.
  bool seekable() const { return seekable_; }
  // Closes the file and renames it into place; with replace false, only
  // when nothing is there yet. Throws InputError "cannot write (REASON)".
  void commit(bool replace = true);

 private:
  std::string target_;  // the path renamed onto
  std::string temp_;    // empty when written in place
  int fd_ = -1;
  int registered_ = -1;  // its entry among the temporaries a signal removes
  bool seekable_ = true;
  bool committed_ = false;
};

}  // namespace vtool

#endif  // VELMORA_TOOL_ATOMIC_FILE_H
