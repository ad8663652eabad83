// A problem with one input (an audio file, a labels file): the message names
// the problem, the caller prefixes the file name.
#ifndef VELMORA_ANALYSIS_INPUT_ERROR_H
#define VELMORA_ANALYSIS_INPUT_ERROR_H

#include <stdexcept>
#include <string>

namespace vtool {

class InputError : public std::runtime_error {
 public:
  explicit InputError(const std::string &what) : std::runtime_error(what) {}
};

}  // namespace vtool

#endif  // VELMORA_ANALYSIS_INPUT_ERROR_H
