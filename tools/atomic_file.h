// An output file that appears whole or not at all: written to a temporary
// file in the same folder and renamed over its path once complete, so that a
// failed run leaves what was there before and no half file. Outputs that are
// not regular files (a device such as /dev/null or /dev/stdout, a FIFO) are
// written in place, as nothing can be renamed over them.
#ifndef VELMORA_TOOL_ATOMIC_FILE_H
#define VELMORA_TOOL_ATOMIC_FILE_H

#include <string>

namespace vtool {

// The path a write to `path` lands on: symbolic links followed as far as
// they lead (a link to a file not yet there gives that file).
std::string written_path(const std::string &path);

class AtomicFile {
 public:
  // Creates the temporary file beside path (after following symbolic links,
  // so that a link keeps pointing at the new file). Throws InputError
  // "cannot create (REASON)".
  explicit AtomicFile(const std::string &path);
  // Removes the temporary file unless commit() succeeded.
  ~AtomicFile();
  AtomicFile(const AtomicFile &) = delete;
  AtomicFile &operator=(const AtomicFile &) = delete;

  // The descriptor to write to (owned; closed by commit or the destructor).
  int fd() const { return fd_; }
  // Closes the file and renames it into place; with replace false, only
  // when nothing is there yet. Throws InputError "cannot write (REASON)".
  void commit(bool replace = true);

 private:
  std::string target_;  // the path renamed onto
  std::string temp_;    // empty when written in place
  int fd_ = -1;
  bool committed_ = false;
};

}  // namespace vtool

#endif  // VELMORA_TOOL_ATOMIC_FILE_H
