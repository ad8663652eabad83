// libsndfile keeps the error of a failed open in one process-wide variable
// (read with sf_error(NULL)), which any other open overwrites. Opens on
// several threads (-j, the settings search) hold this lock from the open to
// the reading of its error, so each failure reports its own error.
#ifndef VELMORA_TOOL_SNDFILE_OPEN_LOCK_H
#define VELMORA_TOOL_SNDFILE_OPEN_LOCK_H

#include <mutex>

namespace vtool {

inline std::mutex &sndfile_open_lock() {
  static std::mutex m;
  return m;
}

}  // namespace vtool

#endif  // VELMORA_TOOL_SNDFILE_OPEN_LOCK_H
