// Errors the tool reports to the user: one line on stderr, exit status 2
// (a problem with one input: InputError, input_error.h).
#ifndef VELMORA_TOOL_ERROR_H
#define VELMORA_TOOL_ERROR_H

#include <stdexcept>
#include <string>

#include "input_error.h"

namespace vtool {

// Exit status for bad input, bad options and unwritable output.
inline constexpr int kExitBadInput = 2;

// A problem with the command line (unknown option, value out of range).
class UsageError : public std::runtime_error {
 public:
  explicit UsageError(const std::string &what) : std::runtime_error(what) {}
};

}  // namespace vtool

#endif  // VELMORA_TOOL_ERROR_H
