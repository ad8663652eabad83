// Standard input, output and error as the run found them. A descriptor 0-2
// that was closed is taken by /dev/null opened the wrong way round, so that
// no file the tool opens lands on it and every read or write of it fails.
#ifndef VELMORA_TOOL_STANDARD_STREAMS_H
#define VELMORA_TOOL_STANDARD_STREAMS_H

namespace vtool {

// Fills closed descriptors 0-2; call before anything else opens a file.
void guard_standard_streams();

// True when the tool was started with standard input closed.
bool standard_input_closed();

}  // namespace vtool

#endif  // VELMORA_TOOL_STANDARD_STREAMS_H
